// Plays the web build in headless Chromium emulating a phone (390 x 844 CSS pixels, pixel ratio
// 3, touch only), served from 127.0.0.1:
//   - waits for the menu behind the loading screen, taps Play, and plays the demo level's touch
//     tape with real touch events on the on-screen controls (two fingers at once where the tape
//     holds the joystick and presses a button), the game's clock run frame by frame at 60 fps
//     as the desktop's headless runner runs it;
//   - rotates the phone to landscape mid-level, hides and shows the page (the game must stop
//     and go on);
//   - checks that checkpoints 0, 1 and 2 were reached, and that the checkpoints, deaths and
//     analytics events are those of the desktop build on the same tape;
//   - sets the volume on the menu's slider, reloads, and checks that the saved progress and the
//     volume came back;
//   - loses the WebGL context and gets it back (the frames stop, a message shows, then the game
//     draws again), and opens the page in a browser without WebGL 2 (a page that says so);
//   - replays the page's runs on the desktop build (the one stored before the phone turned, and
//     the whole one, the turn included), and a run recorded on the desktop build (its window
//     resized mid-run) in the page (?replay=RUN): each must reproduce, or name what differs and
//     still reach the same checkpoints with the same deaths;
//   - writes screenshots and the player's drift from the desktop build along the tape.
//
//   node tests/web/browser_test.mjs --web build/web --platformer build/release/apps/platformer/platformer
//        [--out DIR] [--assets assets]
// Exit code 0 when every check passed, 1 otherwise.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));
const webDir = path.resolve(args.web ?? 'build/web');
const assetsDir = path.resolve(args.assets ?? 'assets');
const outDir = path.resolve(args.out ?? fs.mkdtempSync(path.join(os.tmpdir(), 'platformer-web-')));
const platformer = args.platformer && path.resolve(args.platformer);
const FPS = 60;
const SECONDS = 125;
const TAPE = 'scripts/demo_run_touch.json';
const REFERENCE = {width: 1280, height: 720};  // the screen the tape was recorded on
const CANVAS_REFERENCE = 720;                   // the interface scales with the shorter side
fs.mkdirSync(outDir, {recursive: true});

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

// --- the desktop build on the same tape -----------------------------------------------------
// Its log, analytics and the player's position once a second (from the trace, read as it is
// written: the whole trace is hundreds of megabytes).
async function desktopRun() {
  const dataDir = path.join(outDir, 'desktop');
  fs.rmSync(dataDir, {recursive: true, force: true});
  fs.mkdirSync(dataDir, {recursive: true});
  const fifo = path.join(dataDir, 'trace.fifo');
  if (spawnSync('mkfifo', [fifo]).status !== 0) throw new Error(`cannot make ${fifo}`);
  const child = spawn(platformer, ['--headless', '--touch', '--input', TAPE, '--seconds', String(SECONDS),
    '--data-dir', dataDir, '--assets', assetsDir, '--trace', fifo],
    {env: {...process.env, ALSOFT_DRIVERS: 'null'}, stdio: ['ignore', 'pipe', 'pipe']});
  const log = [];
  const positions = new Map();
  for (const stream of [child.stdout, child.stderr]) readline.createInterface({input: stream}).on('line', l => log.push(l));
  const lines = readline.createInterface({input: fs.createReadStream(fifo), crlfDelay: Infinity});
  for await (const line of lines) {
    const m = /^\{"frame":(\d+),/.exec(line);
    if (!m) continue;
    if (Number(m[1]) % FPS !== 0) continue;
    const p = JSON.parse(line).objects.player;
    if (p) positions.set(Number(m[1]), p.position);
  }
  const code = await new Promise(resolve => child.exitCode !== null ? resolve(child.exitCode) : child.on('exit', resolve));
  if (code !== 0) throw new Error(`desktop run failed (${code}): ${log.slice(-5).join('\n')}`);
  return {log, analytics: readLines(path.join(dataDir, 'analytics.jsonl')), positions};
}

function readLines(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
}

// What the game logs about the outcome: checkpoints reached and deaths.
function outcome(lines) {
  return lines.map(l => l.replace(/^\[\w+\] /, '')).filter(l => /^CheckPoint:is|died|Died|levelfailed/.test(l));
}

// --- a static server on this machine only ----------------------------------------------------
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream'};
// `extra` maps a path of the page's folder ("/desktop-run.json") to a file elsewhere.
function serve(dir, extra = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (Object.hasOwn(extra, name)) {
      res.writeHead(200, {'Content-Type': 'application/json'});
      fs.createReadStream(extra[name]).pipe(res);
      return;
    }
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- the tape ---------------------------------------------------------------------------------
// Frames as the headless runner numbers them: an event acts from the first frame n >= at x fps.
function loadTape() {
  const tape = JSON.parse(fs.readFileSync(path.join(assetsDir, TAPE), 'utf8'));
  return tape.events.filter(e => e.pointer).map((e, i) => ({...e, frame: Math.max(1, Math.ceil(e.at * FPS - 1e-6)), i}))
    .sort((a, b) => a.frame - b.frame || a.i - b.i);
}

// A point of the 1280 x 720 tape on the phone's screen: the on-screen controls are anchored to
// the corners, edges and centre and scale with the shorter side, so the point keeps its anchor
// (by thirds of the reference screen) and its scaled offset from it.
function mapPoint(x, y, css) {
  const s = Math.min(css.width, css.height) / CANVAS_REFERENCE;
  const axis = (v, ref, size) => v < ref / 3 ? v * s : v > 2 * ref / 3 ? size - (ref - v) * s : size / 2 + (v - ref / 2) * s;
  return {x: axis(x, REFERENCE.width, css.width), y: css.height - axis(y, REFERENCE.height, css.height)};
}

// Taps of the tape on buttons that do not sit where the corner rule puts them (the full-screen
// ads' canvas scales with the screen's height; menu panels stay centred): the finger goes to
// the centre of the first of the named elements that is on screen.
const BUTTONS = [
  {x: 1215, y: 655, names: ['Close', 'Pause Button']},  // an ad's close control, else pause
  {x: 640, y: 480, names: ['Play Button']},
  {x: 640, y: 320, names: ['Next Button']},
];

// Frames where no finger is down, after `from`.
function idleFrames(events, from) {
  const down = new Set();
  const idle = [];
  let last = 0;
  for (const e of events) {
    if (down.size === 0 && e.frame > last + 2) for (let f = last + 1; f < e.frame; ++f) if (f >= from) idle.push(f);
    if (e.pointer === 'down') down.add(e.id);
    if (e.pointer === 'up') down.delete(e.id);
    last = e.frame;
  }
  return idle;
}

// A browser profile of its own for each run: nothing stored by an earlier run may answer for this one.
function freshProfile() {
  const dir = path.join(outDir, 'profile');
  fs.rmSync(dir, {recursive: true, force: true});
  return dir;
}

// A run recorded in the page, replayed headless by the desktop build. It reproduces bit for bit,
// or the replay says which value differs; then the checkpoints and deaths must still agree (the
// two builds' maths libraries may differ in the last bits, never in what the run reached).
function desktopReplay(file, extra = []) {
  const r = spawnSync(platformer, ['--replay', file, '--headless', '--assets', assetsDir, ...extra],
    {env: {...process.env, ALSOFT_DRIVERS: 'null'}, encoding: 'utf8', maxBuffer: 64 << 20});
  const out = r.stdout.split('\n');
  return {status: r.status, summary: out.find(l => l.startsWith('Replayed ')) ?? '', verdict: out.find(l => l.startsWith('The run ')) ?? ''};
}

// A replay's two lines checked against the run's recorded result: "The run reproduces.", or a
// named difference with the same checkpoints and deaths.
function checkReplay(what, runText, summary, verdict) {
  const recorded = JSON.parse(runText).result;
  const reached = [...summary.matchAll(/checkpoint (\d+) at ([\d.]+) s/g)].map(m => Number(m[1]));
  const deaths = Number((/ (\d+) deaths?\./.exec(summary) ?? [])[1]);
  const agree = JSON.stringify(reached) === JSON.stringify(recorded.checkpoints.map(c => c.number)) &&
    deaths === recorded.deaths;
  if (verdict === 'The run reproduces.') check(agree, `${what} reproduces (checkpoints ${reached.join(', ')})`);
  else check(/^The run does not reproduce: .+ differs|recorded .+ replayed/.test(verdict) && agree,
    `${what} replays with the same checkpoints (${reached.join(', ')}) and deaths (${deaths}); the difference is named`);
}

function replayOnDesktop(text, name, what, pagePositions) {
  const file = path.join(outDir, `${name}.json`);
  fs.writeFileSync(file, text);
  const trace = path.join(outDir, `${name}-trace.jsonl`);
  const r = desktopReplay(file, pagePositions ? ['--trace', trace, '--watch', 'player'] : []);
  if (pagePositions) {
    // Where the replay first leaves the page's own play: the player's position once a second.
    let first = null, same = 0;
    for (const line of fs.readFileSync(trace, 'utf8').split('\n')) {
      const m = /^\{"frame":(\d+),/.exec(line);
      if (!m || Number(m[1]) % FPS !== 0 || !pagePositions.has(Number(m[1]))) continue;
      const q = JSON.parse(line).objects.player?.position, p = pagePositions.get(Number(m[1]));
      if (q && q.every((v, i) => Math.fround(v) === Math.fround(p[i]))) ++same;
      else if (first === null) first = {frame: Number(m[1]), page: p, desktop: q};
    }
    fs.rmSync(trace, {force: true});
    console.log(`  the player's position, once a second: the same as in the page for ${same} samples` +
      (first ? `; first different at ${first.frame / FPS} s (page ${first.page}, desktop ${first.desktop})` : ''));
  }
  const {summary, verdict} = r;
  fs.writeFileSync(path.join(outDir, `${name}-replay.txt`), `${summary}\n${verdict}\n`);
  console.log(`${what}: ${summary}\n  ${verdict} (exit ${r.status})`);
  check(r.status === (verdict === 'The run reproduces.' ? 0 : 1), `${what}: the exit code goes with the verdict (${r.status})`);
  checkReplay(what, text, summary, verdict);
}

// A run recorded by the desktop build: the touch tape to 60 s, its window resized to portrait
// at 45 s (as a phone turns).
const DESKTOP_RUN = 'desktop-run.json';
function recordOnDesktop() {
  const dir = path.join(outDir, 'desktop-record');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const tape = JSON.parse(fs.readFileSync(path.join(assetsDir, TAPE), 'utf8'));
  tape.events.push({at: 45, screen: [720, 1280]});
  fs.writeFileSync(path.join(dir, 'tape.json'), JSON.stringify(tape));
  const file = path.join(outDir, DESKTOP_RUN);
  const r = spawnSync(platformer, ['--headless', '--touch', '--input', path.join(dir, 'tape.json'), '--seconds', '60',
    '--data-dir', path.join(dir, 'data'), '--assets', assetsDir, '--record', file],
    {env: {...process.env, ALSOFT_DRIVERS: 'null'}, encoding: 'utf8', maxBuffer: 64 << 20});
  if (r.status !== 0) throw new Error(`recording on the desktop failed (${r.status}): ${r.stderr.slice(-500)}`);
  return file;
}

// The browser's storage of the page's origin, as one string.
const storage = () => JSON.stringify(Object.entries(localStorage).sort());

// ?replay=NAME in a page of its own: the page's report once the replay is done.
async function replayInPage(browser, base, name, shotName, storedBefore) {
  const page = await browser.newPage();
  const lines = [];
  page.on('console', m => lines.push(m.text()));
  page.on('pageerror', e => lines.push(`pageerror: ${e.stack}`));
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const started = Date.now();
  await page.goto(`${base}?replay=${encodeURIComponent(name)}`, {waitUntil: 'load'});
  await page.waitForFunction(() => window.platformerReady &&
    JSON.parse(Module.UTF8ToString(Module._platformer_replay_report())).done, {timeout: 240000, polling: 250});
  const report = await page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._platformer_replay_report())));
  report.seconds = (Date.now() - started) / 1000;
  report.storageKept = storedBefore === await page.evaluate(storage);
  report.errors = lines.filter(l => /^\[error\]|pageerror/.test(l));
  if (shotName) await page.screenshot({path: path.join(outDir, `${shotName}.png`)});
  await page.close();
  return report;
}

async function main() {
  // The desktop run goes on while the browser plays.
  const desktopRunning = platformer ? desktopRun() : null;
  const desktopRecorded = platformer ? recordOnDesktop() : null;
  const served = desktopRecorded ? {[`/${DESKTOP_RUN}`]: desktopRecorded} : {};  // runs beside the page
  const server = await serve(webDir, served);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir: freshProfile(),
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio'],
  });
  const console_ = [];
  try {
    const page = await browser.newPage();
    page.on('console', m => console_.push(m.text()));
    page.on('pageerror', e => console_.push(`pageerror: ${e.stack}`));
    const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: false};
    if (args.landscape) Object.assign(phone, {width: 844, height: 390, isLandscape: true});
    await page.emulate({
      viewport: phone,
      userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36',
    });
    const cdp = await page.createCDPSession();
    // Touch events may reach the page after the protocol call returns: each one is counted as
    // it arrives, and the tape waits for it before the next frame runs.
    await page.evaluateOnNewDocument(() => {
      window.touchEventsSeen = 0;
      for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
        window.addEventListener(type, () => { window.touchEventsSeen++; }, {capture: true, passive: true});
    });
    const touch = async (type, touchPoints) => {
      const seen = await page.evaluate(() => window.touchEventsSeen);
      await cdp.send('Input.dispatchTouchEvent', {type, touchPoints});
      await page.waitForFunction(n => window.touchEventsSeen > n, {polling: 'raf', timeout: 10000}, seen);
    };
    await page.goto(`${base}?clock=manual`, {waitUntil: 'load'});
    const status = () => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._platformer_status())));
    const waitRunning = () => page.waitForFunction(() => window.platformerReady &&
      JSON.parse(Module.UTF8ToString(Module._platformer_status())).running, {timeout: 120000});
    await waitRunning();
    const first = await status();
    check(first.width > 0 && first.height > first.width, `portrait canvas ${first.width}x${first.height} at ratio ${first.ratio}`);
    check(await page.evaluate(() => document.documentElement.scrollHeight <= innerHeight && document.documentElement.scrollWidth <= innerWidth),
      'the page has nothing to scroll');

    const advance = (n, draw = true) => page.evaluate((n, fps) => Module._platformer_advance(n, fps), n, FPS);
    const css = async () => page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    });
    const shot = async name => {
      const file = path.join(outDir, `${name}.png`);
      await page.screenshot({path: file});
      return file;
    };

    const events = loadTape();
    const lastFrame = SECONDS * FPS;
    const idle = idleFrames(events, 40 * FPS);
    const rotateAt = idle[0];
    const hideAt = idle.find(f => f > rotateAt + 5 * FPS);
    const fingers = new Map();  // tape id -> {x, y} in CSS pixels
    const downAt = new Map();   // tape id -> where it was put down, on the tape and on the page
    let rect = await css();
    let frame = 0;  // frames run so far
    const positions = new Map();  // frame -> the player's position, once a second
    const position = () => page.evaluate(() => JSON.parse(Module.ccall('platformer_position', 'string', ['string'], ['player'])));
    // --shots S1,S2,...: screenshots at those seconds of the run as well.
    const shotFrames = new Set((args.shots ?? '').split(',').filter(Boolean).map(s => Math.round(Number(s) * FPS)));
    const runTo = async target => {  // runs frames up to and including `target`
      while (frame < target) {
        let next = Math.min(target, (Math.floor(frame / FPS) + 1) * FPS);
        for (const f of shotFrames) if (f > frame && f < next) next = f;
        const ran = await advance(next - frame);
        if (ran !== next - frame) throw new Error(`the game ran ${ran} of ${next - frame} frames at frame ${frame}`);
        frame = next;
        if (frame % FPS === 0) {
          const p = await position();
          if (p) positions.set(frame, p);
        }
        if (shotFrames.has(frame)) screenshots.push(await shot(`at-${(frame / FPS).toFixed(2)}s`));
      }
    };
    // Where a finger put down on the tape lands on this screen.
    const place = async e => {
      const button = BUTTONS.find(b => b.x === e.x && b.y === e.y);
      for (const name of button ? button.names : []) {
        const r = await page.evaluate(n => JSON.parse(Module.ccall('platformer_ui_rect', 'string', ['string'], [n])), name);
        if (!r) continue;
        const s = await status();
        const k = rect.width / s.width;  // CSS pixels per screen pixel
        return {x: (r[0] + r[2] / 2) * k, y: rect.height - (r[1] + r[3] / 2) * k};
      }
      return mapPoint(e.x, e.y, rect);
    };
    const touches = () => [...fingers.entries()].map(([id, p]) => ({x: rect.left + p.x, y: rect.top + p.y, id: id + 1}));
    const screenshots = [];
    let runBeforeRotation = null;
    for (let k = 0; k < events.length;) {
      const f = events[k].frame;
      await runTo(f - 1);
      for (; k < events.length && events[k].frame === f; ++k) {
        const e = events[k];
        if (e.pointer === 'down' || e.pointer === 'move') {
          // A finger put down keeps its control's anchor; its travel from there is measured, as
          // the joystick measures it, against the screen's height.
          if (e.pointer === 'down' || !downAt.has(e.id)) downAt.set(e.id, {tape: e, css: await place(e)});
          const d = downAt.get(e.id), k2 = rect.height / REFERENCE.height;
          fingers.set(e.id, {x: d.css.x + (e.x - d.tape.x) * k2, y: d.css.y - (e.y - d.tape.y) * k2});
          await touch(e.pointer === 'down' ? 'touchStart' : 'touchMove', touches());
        } else if (e.pointer === 'up' && fingers.has(e.id)) {
          // The protocol lifts the fingers an end event lists; the others stay down.
          const lifted = touches().filter(t => t.id === e.id + 1);
          fingers.delete(e.id);
          await touch('touchEnd', lifted);
        }
      }
      // The phone turns to landscape with no finger down, mid-level.
      if (rotateAt && frame < rotateAt && (k >= events.length || events[k].frame > rotateAt)) {
        await runTo(rotateAt);
        screenshots.push(await shot('before-rotation'));
        // The run as stored at the last checkpoint before the turn.
        runBeforeRotation = await page.evaluate(() => localStorage.getItem('platformer/runs/game/last.json'));
        await page.setViewport({...phone, width: phone.height, height: phone.width, isLandscape: true});
        await advance(1);
        frame += 1;
        rect = await css();
        const s = await status();
        check(s.width > s.height, `landscape canvas ${s.width}x${s.height} after the rotation at frame ${rotateAt}`);
        screenshots.push(await shot('after-rotation'));
      }
      // The page is hidden (another tab in front) and shown again: no frame runs meanwhile.
      if (hideAt && frame < hideAt && (k >= events.length || events[k].frame > hideAt)) {
        await runTo(hideAt);
        const before = await status();
        const other = await browser.newPage();
        await other.bringToFront();
        let hidden = await page.evaluate(() => document.visibilityState);
        if (hidden !== 'hidden') {
          // This headless browser keeps background tabs visible: the page is told as a phone tells it.
          await page.evaluate(() => {
            Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
            Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
            document.dispatchEvent(new Event('visibilitychange'));
          });
        }
        const away = await status();
        const ranHidden = await advance(30);
        const still = await status();
        check(away.hidden && away.paused && ranHidden === 0 && still.gameTime === before.gameTime,
          `hidden page: paused, no frames run (${ranHidden}), game time kept at ${before.gameTime}`);
        await page.bringToFront();
        await other.close();
        await page.evaluate(() => {
          delete document.visibilityState;
          delete document.hidden;
          document.dispatchEvent(new Event('visibilitychange'));
        });
        const back = await status();
        const ranShown = await advance(1);
        frame += ranShown;
        check(!back.hidden && !back.paused && ranShown === 1, 'shown again: the game runs on');
      }
    }
    await runTo(lastFrame);
    screenshots.push(await shot('end'));

    const analytics = await page.evaluate(() => {
      try { return Module.FS.readFile('/data/analytics.jsonl', {encoding: 'utf8'}).split('\n').filter(Boolean); }
      catch (e) { return []; }
    });
    const reached = console_.filter(l => /CheckPoint:is/.test(l)).map(l => l.replace(/^\[\w+\] /, ''));
    check(JSON.stringify(reached) === JSON.stringify(['CheckPoint:is0', 'CheckPoint:is1', 'CheckPoint:is2']),
      `checkpoints reached in order: ${reached.join(', ')}`);
    const desktop = desktopRunning && await desktopRunning;
    if (desktop) {
      check(JSON.stringify(outcome(console_)) === JSON.stringify(outcome(desktop.log)),
        `the same checkpoints and deaths as the desktop build (${outcome(desktop.log).length} lines)`);
      check(JSON.stringify(analytics) === JSON.stringify(desktop.analytics),
        `the same ${desktop.analytics.length} analytics events as the desktop build`);
    }
    if (desktop) {
      // The drift of the player from the desktop build along the tape, once a second.
      const rows = [];
      for (const [f, p] of positions) {
        const q = desktop.positions.get(f);
        if (q) rows.push({f, d: Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), p, q});
      }
      fs.writeFileSync(path.join(outDir, 'drift.json'), JSON.stringify(rows));
      const worst = rows.reduce((a, r) => (r.d > a.d ? r : a), {d: 0, f: 0});
      console.log(`drift from the desktop build: ${rows.length} samples, largest ${worst.d.toExponential(3)} at ${worst.f / FPS} s`);
    }
    // The run the page recorded, kept in the browser's storage as it was written to the data
    // folder, replayed by the desktop build.
    const storedRuns = await page.evaluate(() => Object.keys(localStorage).filter(k => k.startsWith('platformer/runs/'))
      .sort().map(k => [k, localStorage.getItem(k).length]));
    console.log(`runs in the browser's storage: ${storedRuns.map(([k, n]) => `${k} ${n} bytes`).join(', ')}`);
    const webRun = await page.evaluate(() => localStorage.getItem('platformer/runs/game/last.json'));
    const inFolder = await page.evaluate(() => {
      try { return Module.FS.readFile('/data/runs/game/last.json', {encoding: 'utf8'}); } catch (e) { return null; }
    });
    check(webRun !== null && webRun === inFolder && ['best-0', 'best-1', 'best-2'].every(b =>
      storedRuns.some(([k]) => k === `platformer/runs/game/${b}.json`)),
      'the last run and the best runs to checkpoints 0, 1 and 2 are in the browser\'s storage, as in the data folder');
    check(runBeforeRotation !== null, 'a run was stored before the phone turned');
    if (runBeforeRotation !== null && platformer)
      replayOnDesktop(runBeforeRotation, 'web-run', 'the page\'s run to the checkpoint before the turn, on the desktop build');
    if (webRun !== null && platformer) {
      // The whole run: the tape keeps the turn, and the desktop's replay turns its screen too.
      check(/"screen": \[\d+, \d+\]/.test(webRun), 'the page\'s run keeps the turn of the phone');
      replayOnDesktop(webRun, 'web-run-whole', `the page's whole run (the phone turned at ${rotateAt / FPS} s), on the desktop build`,
        positions);
    }
    const end = await status();
    check(end.savedCheckpoint === 0 && end.fts === 1, `progress saved (fts ${end.fts}, saved checkpoint ${end.savedCheckpoint})`);
    void position;
    void screenshots;

    // Reload: the menu comes back behind the loading screen; a volume set on its slider and the
    // progress survive a second reload (they live in the browser's storage).
    const untilElement = async (name, limit) => {
      for (let n = 0; n < limit; n += 30) {
        const r = await page.evaluate(n => JSON.parse(Module.ccall('platformer_ui_rect', 'string', ['string'], [n])), name);
        if (r) return r;
        await advance(30);
      }
      return null;
    };
    const saved = await status();
    await page.reload({waitUntil: 'load'});
    await waitRunning();
    rect = await css();
    let slider = await untilElement('Sound Slider', 20 * FPS);
    await advance(2 * FPS);  // the menu's fade-in
    slider = await untilElement('Sound Slider', FPS);
    check(slider !== null, 'the menu is back after the reload');
    if (slider) {
      const k = rect.width / (await status()).width;
      const at = f => ({x: (slider[0] + slider[2] * f) * k, y: rect.height - (slider[1] + slider[3] / 2) * k, id: 1});
      await touch('touchStart', [at(0.5)]);
      await advance(2);
      await touch('touchMove', [at(0.3)]);
      await advance(2);
      await touch('touchEnd', [at(0.3)]);
      await advance(FPS);  // the game stores a volume change a moment after the last move
      screenshots.push(await shot('menu-volume'));
    }
    const volume = (await status()).sound;
    check(volume > 0.2 && volume < 0.4, `the menu's slider set the volume to ${volume}`);
    await page.reload({waitUntil: 'load'});
    await waitRunning();
    await advance(FPS);
    const back = await status();
    check(back.sound === volume && back.fts === saved.fts && back.savedCheckpoint === saved.savedCheckpoint,
      `after the reload: volume ${back.sound}, fts ${back.fts}, saved checkpoint ${back.savedCheckpoint}`);
    const restoredRun = await page.evaluate(() => {
      try { return Module.FS.readFile('/data/runs/game/last.json', {encoding: 'utf8'}); } catch (e) { return null; }
    });
    check(webRun !== null && restoredRun === webRun, 'after the reloads the last run is back in the data folder');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('platformer/prefs.json')));
    check(stored && stored.fts === 1 && Math.abs(stored.Sound - volume) < 1e-4, `the browser's storage holds ${JSON.stringify(stored)}`);

    // A lost WebGL context stops the frames and says so; when the browser gives it back the
    // renderer is rebuilt and the game draws again.
    await page.evaluate(() => {
      window.loseContext = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
      window.loseContext.loseContext();
    });
    await page.waitForFunction(() => JSON.parse(Module.UTF8ToString(Module._platformer_status())).contextLost, {timeout: 10000});
    const lost = await advance(5);
    const message = await page.evaluate(() => getComputedStyle(document.getElementById('message')).display !== 'none');
    await page.evaluate(() => window.loseContext.restoreContext());
    await page.waitForFunction(() => !JSON.parse(Module.UTF8ToString(Module._platformer_status())).contextLost, {timeout: 10000});
    const restored = await advance(5);
    screenshots.push(await shot('context-restored'));
    check(lost === 0 && message && restored === 5, `lost context: ${lost} frames and a message, then ${restored} frames once restored`);

    const errors = console_.filter(l => /^\[error\]|pageerror/.test(l));
    check(errors.length === 0, `no errors in the console${errors.length ? ': ' + errors.slice(0, 3).join(' | ') : ''}`);

    // A run recorded on the desktop build, replayed in the page; the page's own whole run
    // replayed in the page (so that a difference on the desktop is the builds', not the tape's);
    // then a run that is not there.
    const storedBefore = await page.evaluate(storage);
    if (webRun !== null) {
      served['/web-run-whole.json'] = path.join(outDir, 'web-run-whole.json');
      fs.writeFileSync(served['/web-run-whole.json'], webRun);
      const r = await replayInPage(browser, base, 'web-run-whole.json', 'web-run-in-page', storedBefore);
      console.log(`the page's whole run in the page (${r.seconds} s): ${r.summary}\n  ${r.verdict}`);
      check(r.reproduces === true, `the page's whole run, the turn included, reproduces in the page${r.error ? ': ' + r.error : ''}`);
    }
    if (desktopRecorded) {
      const runText = fs.readFileSync(desktopRecorded, 'utf8');
      check(/"screen": \[720, 1280\]/.test(runText), 'the desktop\'s run keeps its resize');
      const r = await replayInPage(browser, base, DESKTOP_RUN, 'desktop-run-in-page', storedBefore);
      fs.writeFileSync(path.join(outDir, 'desktop-run-replay.txt'), `${r.summary}\n${r.verdict}\n`);
      console.log(`the desktop's run in the page (${r.seconds} s): ${r.summary}\n  ${r.verdict}`);
      check(r.done && !r.error && r.frame === r.frames && r.frames === JSON.parse(runText).result.frames,
        `the page replayed all ${r.frames} frames of the desktop's run${r.error ? ': ' + r.error : ''}`);
      if (!r.error) checkReplay('the desktop\'s run in the page', runText, r.summary, r.verdict);
      check(r.storageKept && r.errors.length === 0,
        `the replay left the browser's storage as it was and logged no error${r.errors.length ? ': ' + r.errors[0] : ''}`);
    }
    const missing = await replayInPage(browser, base, 'no-such-run.json', null, storedBefore);
    check(missing.done && /could not be fetched \(HTTP 404\)/.test(missing.error ?? ''),
      `a run that is not there: ${missing.error}`);
  } finally {
    fs.writeFileSync(path.join(outDir, 'console.log'), console_.join('\n') + '\n');
    await browser.close();
    server.close();
  }
  // A browser without WebGL 2 gets a page that says so, not a blank canvas.
  {
    const browser2 = await puppeteer.launch({executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true,
      args: ['--no-sandbox', '--disable-webgl', '--disable-3d-apis']});
    const server2 = await serve(webDir);
    try {
      const page = await browser2.newPage();
      await page.goto(`http://127.0.0.1:${server2.address().port}/`, {waitUntil: 'load'});
      const shown = await page.evaluate(() => ({
        visible: getComputedStyle(document.getElementById('unsupported')).display !== 'none',
        text: document.getElementById('unsupported-what').textContent,
      }));
      await page.screenshot({path: path.join(outDir, 'no-webgl.png')});
      check(shown.visible && /WebGL 2/.test(shown.text), `without WebGL 2 the page says: ${shown.text}`);
    } finally {
      await browser2.close();
      server2.close();
    }
  }
  console.log(`screenshots and the console in ${outDir}`);
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
}

main().catch(e => {
  console.error(e);
  process.exit(1);
});
