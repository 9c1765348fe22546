#include "engine/platform/application.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/scene.h"

extern char** environ;

namespace engine {
namespace {

struct State {
    bool quit = false;
    bool mobile = false;
    bool paused = false;
    std::string identifier{Application::kDefaultIdentifier};
    Application::URLLauncher launcher;
};

State& S() {
    static State s;
    return s;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URL may hold literally: unreserved, reserved, and '%' (checked separately).
bool IsUrlChar(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool ValidLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
        if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '_') return false;
    return true;
}

bool ValidHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {  // IPv6 literal
        if (host.size() < 4 || host.back() != ']') return false;
        std::string inner(host.substr(1, host.size() - 2));
        unsigned char addr[16];
        return inner.size() <= 45 && ::inet_pton(AF_INET6, inner.c_str(), addr) == 1;
    }
    if (host.back() == '.') host.remove_suffix(1);  // a fully qualified name's final dot
    if (host.empty() || host.size() > 253) return false;
    // Dot-separated labels, none empty ("a..b" is no host).
    for (size_t start = 0;;) {
        size_t dot = host.find('.', start);
        if (!ValidLabel(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// An address for the log: quoted, with everything but printable ASCII escaped, so that no
// address can start a line of its own or pass for another entry.
std::string Escaped(std::string_view url) {
    constexpr size_t kShown = 200;
    std::string q = QuoteForLog(url.substr(0, kShown), '"', kShown, true);
    if (url.size() > kShown) q += " (" + std::to_string(url.size()) + " bytes, shortened)";
    return q;
}

bool ValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    long v = 0;
    for (char c : port) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= 65535;
}

bool EnvSet(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

void Application::Quit() { S().quit = true; }
bool Application::quitRequested() { return S().quit; }

const std::string& Application::identifier() { return S().identifier; }
void Application::SetIdentifier(std::string id) {
    S().identifier = id.empty() ? std::string(kDefaultIdentifier) : std::move(id);
}

bool Application::IsValidWebURL(std::string_view url) {
    if (url.size() > kMaxURLLength) return false;
    // Every character must be one a URL may carry literally: this rules out spaces, control
    // characters, quotes, backslashes and raw non-ASCII bytes; '%' must start an escape.
    for (size_t i = 0; i < url.size(); ++i) {
        char c = url[i];
        if (!IsUrlChar(c)) return false;
        if (c == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2]))) return false;
    }
    size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string_view scheme = url.substr(0, colon);
    if (!EqualsNoCase(scheme, "http") && !EqualsNoCase(scheme, "https")) return false;

    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The host follows any user information.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority, port;
    size_t close = authority.rfind(']');
    size_t portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && (close == std::string_view::npos || portColon > close)) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
        if (!ValidPort(port)) return false;
    }
    return ValidHost(host);
}

bool Application::OpenURL(std::string_view url) {
    if (!IsValidWebURL(url)) {
        Log::Warning("Application.OpenURL: refusing ", Escaped(url), ": not a valid http or https address");
        return false;
    }
    std::string u(url);
    return S().launcher ? S().launcher(u) : LaunchWithXdgOpen(u);
}

void Application::SetURLLauncher(URLLauncher launcher) { S().launcher = std::move(launcher); }

bool Application::LaunchWithXdgOpen(const std::string& url) {
    if (EnvSet("PLATFORMER_NO_BROWSER") || EnvSet("CI")) {
        Log::Info("Application.OpenURL: not starting a browser for ", url, " (PLATFORMER_NO_BROWSER or CI is set)");
        return false;
    }
#ifdef __EMSCRIPTEN__
    // A web page has no programs to start; its platform layer sets a launcher of its own.
    Log::Warning("Application.OpenURL: no launcher for ", url, " in this page");
    return false;
#else
    // A direct child with an argument vector: the address never passes through a shell.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char program[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Error("Application.OpenURL: cannot start xdg-open: ", std::strerror(rc));
        return false;
    }
    // Reap the child when it exits so that it does not linger as a zombie; never block the
    // frame loop on it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
#endif
}

bool Application::isMobilePlatform() { return S().mobile; }
void Application::SetMobilePlatform(bool mobile) { S().mobile = mobile; }

void Application::NotifyPause(bool paused) {
    // Platforms report a transition more than once (will/did enter the background); the game
    // hears each transition once.
    if (S().paused == paused) return;
    S().paused = paused;
    if (Scene* scene = Scene::active()) scene->BroadcastApplicationPause(paused);
}

bool Application::isPaused() { return S().paused; }

void Application::Reset() { S() = State{}; }

}  // namespace engine
