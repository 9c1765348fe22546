#pragma once
// Application: process-level facilities the game reaches through statics: quitting, the
// application's identifier, opening a web page, whether this is a mobile (touch) platform,
// and the background/foreground notification.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Application {
public:
    static constexpr std::string_view kDefaultIdentifier = "com.example.platformer";

    // Asks the frame loop to stop after the current frame.
    static void Quit();
    static bool quitRequested();

    // The application's own identifier (store pages, analytics).
    static const std::string& identifier();
    static void SetIdentifier(std::string id);

    // Longer addresses are refused.
    static constexpr size_t kMaxURLLength = 2048;

    // Opens an http or https address in the user's browser. The address must be a valid
    // absolute URL with a well-formed host (dot-separated labels, or a bracketed IPv6 address),
    // at most kMaxURLLength bytes, without spaces or control characters; anything else is
    // refused with a warning that quotes it escaped. Returns whether the launcher accepted it.
    static bool OpenURL(std::string_view url);
    static bool IsValidWebURL(std::string_view url);

    // Starts the browser for an already validated address; returns whether it started.
    using URLLauncher = std::function<bool(const std::string& url)>;
    // Replaces the launcher (tests, other platforms); an empty function restores the default.
    static void SetURLLauncher(URLLauncher launcher);
    // The default: runs `xdg-open URL` directly (no shell) and does not wait for it; does
    // nothing (and says so in the log) when PLATFORMER_NO_BROWSER or CI is set.
    static bool LaunchWithXdgOpen(const std::string& url);

    // Touch platform: touches drive the on-screen controls instead of the mouse.
    static bool isMobilePlatform();
    static void SetMobilePlatform(bool mobile);

    // The application went to the background (true) or came back (false): tells every
    // component of the active scene through OnApplicationPause.
    static void NotifyPause(bool paused);
    static bool isPaused();

    // Back to the start-up state (tests).
    static void Reset();
};

}  // namespace engine
