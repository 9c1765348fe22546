// Frame time of the web build in headless Chromium on this machine's software WebGL: the
// page runs on the browser's own clock, Play is tapped, and the animation frames' intervals
// over the first seconds of the demo level are measured (median and 99th percentile).
//   node tests/web/frame_time.mjs [--web build/web] [--seconds 10] [--landscape 1]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));
const webDir = path.resolve(args.web ?? 'build/web');
const seconds = Number(args.seconds ?? 10);
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname;
  const file = path.join(webDir, name === '/' ? 'index.html' : name);
  if (!file.startsWith(webDir + path.sep) || !fs.existsSync(file)) return res.writeHead(404).end();
  res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio']});
try {
  const page = await browser.newPage();
  const portrait = {width: 390, height: 844};
  const size = args.landscape ? {width: 844, height: 390} : portrait;
  await page.emulate({viewport: {...size, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile'});
  await page.goto(`http://127.0.0.1:${server.address().port}/`, {waitUntil: 'load'});
  await page.waitForFunction(() => window.platformerReady, {timeout: 120000});
  // The element's centre in CSS pixels, read in one go (the canvas may change size between frames).
  const rect = name => page.evaluate(n => {
    const r = JSON.parse(Module.ccall('platformer_ui_rect', 'string', ['string'], [n]));
    const s = JSON.parse(Module.UTF8ToString(Module._platformer_status()));
    const c = document.getElementById('canvas').getBoundingClientRect();
    const k = c.width / s.width;
    return r && {x: (r[0] + r[2] / 2) * k, y: c.height - (r[1] + r[3] / 2) * k};
  }, name);
  const tap = async (name, required = true) => {
    let r = null;
    for (let i = 0; i < 150 && !r; ++i) { r = await rect(name); if (!r) await new Promise(res => setTimeout(res, 100)); }
    if (!r && !required) return;
    if (!r) throw new Error(`no ${name} on screen`);
    await new Promise(res => setTimeout(res, 3000));  // fades in before it takes taps
    r = await rect(name);
    await page.touchscreen.tap(r.x, r.y);
  };
  await tap('Play Button');
  await tap('Close', false);  // the interstitial before play, when one was filled
  const intervals = await page.evaluate(seconds => new Promise(resolve => {
    const out = [];
    let last = 0;
    const end = performance.now() + seconds * 1000;
    const step = t => {
      if (last) out.push(t - last);
      last = t;
      if (t < end) requestAnimationFrame(step); else resolve(out);
    };
    requestAnimationFrame(step);
  }), seconds);
  intervals.sort((a, b) => a - b);
  const q = p => intervals[Math.min(intervals.length - 1, Math.floor(p * intervals.length))];
  const s = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._platformer_status())));
  console.log(`${intervals.length} frames at ${s.width}x${s.height} (ratio ${s.ratio}): median ${q(0.5).toFixed(1)} ms, ` +
              `p99 ${q(0.99).toFixed(1)} ms`);
} finally {
  await browser.close();
  server.close();
}
