#include "support/VirtualScreen.h"

#include "core/Json.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvello::testing {

namespace {

// Whether the display answers, from this server: another test's server, which took the number at the same time and
// runs in a process namespace of its own, is not the test's.
bool answersFrom(const std::string& display, const ChildProcess& server)
{
    const XcbConnection connection = connectTo(display);
    if (!connection)
        return false;
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(xcb_get_file_descriptor(connection.get()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.pid == server.pid();
}

// Whether the display number is free: no lock file, or one that no server stands behind any longer. A server ended
// with its test's process namespace has no chance to remove its lock file, and its pid means nothing outside that
// namespace, so a lock counts as left behind when nothing answers on its display and it is older than a server takes
// to start listening; it is removed then.
bool freeNumber(int n)
{
    using namespace std::chrono_literals;
    const std::filesystem::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::error_code error;
    const auto written = std::filesystem::last_write_time(lock, error);
    if (error)
        return !std::filesystem::exists(lock);
    if (std::filesystem::file_time_type::clock::now() - written < 10s || connectTo(":" + std::to_string(n)))
        return false;
    std::filesystem::remove(lock, error);
    return !error;
}

// Starts a reader of the accessibility bus, `arguments` its script and what it is told (among them the file `ready` of
// the folder, which it makes once it looks), its output going to the folder's file `found`, and waits until it looks
// or ended. It is ended 10 s after `longest`: a program that does not answer (busy on its main thread) is waited for a
// little only.
std::unique_ptr<ChildProcess> startLook(const TempDir& folder, const std::vector<std::string>& arguments,
                                        std::chrono::seconds longest)
{
    const std::string script =
        R"(limit=$1 found=$2; shift 2; exec /usr/bin/timeout "$limit" /usr/bin/python3 "$@" >"$found")";
    std::vector<std::string> command{"/bin/sh", "-c", script, "sh", std::to_string(longest.count() + 10),
                                     (folder / "found").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto looker = std::make_unique<ChildProcess>(command);
    eventually([&] {
        return std::filesystem::exists(folder / "ready") || looker->state().empty() || looker->state() == "Z";
    });
    return looker;
}

VirtualScreen::Shown shownOf(const Json& control)
{
    return {control.value("role", ""), control.value("name", ""), control.value("text", ""),
            QRect(control.value("x", 0), control.value("y", 0), control.value("width", 0), control.value("height", 0)),
            control.value("enabled", false), control.value("checked", false), control.value("focused", false)};
}

} // namespace

VirtualScreen::VirtualScreen(QSize size)
{
    // A display number of its own: free of a live lock file, and the server's socket up before anyone uses it. Tests
    // in namespaces of their own share their pids, so the first number tried is a random one.
    for (int n = 100 + static_cast<int>(std::random_device()() % 400), tries = 0; tries < 50; ++n, ++tries) {
        if (!freeNumber(n))
            continue;
        const std::string display = ":" + std::to_string(n);
        // Without -noreset the server starts over whenever its last client leaves, and turns away whoever
        // connects meanwhile: right after the check below, for one.
        const std::string geometry = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
        auto server = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", display, "-screen", "0", geometry, "-nolisten", "tcp", "-br", "-noreset"});
        const bool up = eventually([&] { return server->state() == "Z" || answersFrom(display, *server); })
            && server->state() != "Z";
        if (up) {
            display_ = display;
            server_ = std::move(server);
            variable_ = std::make_unique<ScopedEnv>("DISPLAY", display_);
            return;
        }
    }
    throw std::runtime_error("no virtual display could be started");
}

VirtualScreen::~VirtualScreen()
{
    if (!server_)
        return;
    server_->signal(SIGTERM);
    server_->exitStatus(5);
}

QImage VirtualScreen::screenshot() const
{
    const XcbConnection connection = connectTo(display_);
    if (!connection)
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const auto cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                      screen->width_in_pixels, screen->height_in_pixels, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection.get(), cookie, nullptr), &std::free);
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    if (!reply || reply->depth != 24 || xcb_get_image_data_length(reply.get()) < width * height * 4)
        return {};
    // 24-bit depth in 32-bit pixels, least significant byte first: Qt's RGB32.
    return QImage(xcb_get_image_data(reply.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

void VirtualScreen::paintBackground(QColor colour) const
{
    const XcbConnection connection = connectTo(display_);
    if (!connection)
        throw std::runtime_error("the virtual screen does not answer");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const std::uint32_t pixel = colour.rgb() & 0xFFFFFFu;
    xcb_change_window_attributes(connection.get(), root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection.get(), 0, root, 0, 0, 0, 0);
    // A round trip, so that the server has painted before the connection goes.
    std::free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
}

void VirtualScreen::xdotool(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    const auto done = runProgram(arguments);
    if (done.status != 0)
        throw std::runtime_error("xdotool: " + done.err);
}

void VirtualScreen::click(int x, int y, int button, const std::string& holding) const
{
    if (holding.empty())
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
    else
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "keydown", holding, "click", std::to_string(button),
                 "keyup", holding});
}

void VirtualScreen::movePointer(int x, int y) const
{
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

void VirtualScreen::press(const std::string& keys) const
{
    xdotool({"key", "--clearmodifiers", keys});
}

void VirtualScreen::type(const std::string& text) const
{
    xdotool({"type", "--clearmodifiers", "--delay", "20", text});
}

std::optional<VirtualScreen::Control> VirtualScreen::find(const std::string& role, const std::string& name) const
{
    return Sighting(role, name, std::chrono::seconds(0)).control();
}

VirtualScreen::Sighting::Sighting(const std::string& role, const std::string& name, std::chrono::seconds longest)
{
    // One interpreter looks for as long as it may.
    const std::string seconds = std::to_string(longest.count());
    looker_ = startLook(folder_, {QUORVELLO_FIND_CONTROL, role, name, seconds, (folder_ / "ready").string()}, longest);
}

std::optional<VirtualScreen::Control> VirtualScreen::Sighting::control()
{
    const int status = looker_->exitStatus(80);
    std::istringstream box(readText(folder_ / "found"));
    int x = 0, y = 0, width = 0, height = 0, enabled = 0, checked = 0;
    if (status != 0 || !(box >> x >> y >> width >> height >> enabled >> checked) || width <= 0 || height <= 0)
        return std::nullopt;
    return Control{QRect(x, y, width, height), enabled == 1, checked == 1};
}

void VirtualScreen::turnPrograms() const
{
    runProgram({"/usr/bin/timeout", "60", "/usr/bin/python3", QUORVELLO_TURN_PROGRAMS});
}

QImage VirtualScreen::still() const
{
    QImage last = screenshot();
    eventually([&] {
        // Two looks alike 300 ms apart alone do not show that a busy program has drawn what it took: it may take a
        // key later still. A program that answered draws right after, with what it took before it answered.
        turnPrograms();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QImage now = screenshot();
        std::swap(now, last);
        return now == last;
    });
    return last;
}

std::vector<VirtualScreen::Shown> VirtualScreen::shown() const
{
    const auto listed = runProgram({"/usr/bin/timeout", "20", "/usr/bin/python3", QUORVELLO_SHOWN_CONTROLS});
    const Json all = Json::parse(listed.out, nullptr, false);
    if (listed.status != 0 || !all.is_array())
        throw std::runtime_error("the accessibility bus gave no controls: " + listed.err);
    std::vector<Shown> found;
    for (const Json& control : all)
        found.push_back(shownOf(control));
    return found;
}

VirtualScreen::Menu VirtualScreen::openMenu(QPoint at, int button, const std::vector<std::string>& names,
                                            const std::vector<std::string>& checked) const
{
    const TempDir folder("quorvello-menu");
    std::vector<std::string> arguments{QUORVELLO_MENU_ROWS, "60", (folder / "ready").string()};
    arguments.insert(arguments.end(), names.begin(), names.end());
    arguments.push_back("--checked");
    arguments.insert(arguments.end(), checked.begin(), checked.end());
    const auto looker = startLook(folder, arguments, std::chrono::minutes(1));
    click(at.x(), at.y(), button);
    // Once the menu took the click and drew itself, however late, a key moves into it.
    eventually([&] {
        still();
        if (looker->state() == "Z" || looker->state().empty())
            return true;
        press("Down");
        return false;
    });
    const int status = looker->exitStatus(80);
    const Json read = Json::parse(readText(folder / "found"), nullptr, false);
    Menu menu{.program = read.is_object() ? read.value("program", "") : "", .rows = {}, .whole = status == 0};
    if (read.is_object() && read.contains("rows"))
        for (const Json& row : read["rows"])
            menu.rows.push_back(shownOf(row));
    return menu;
}

const VirtualScreen::Shown* VirtualScreen::Menu::row(const std::string& name) const
{
    for (const Shown& shown : rows)
        if (shown.name == name)
            return &shown;
    return nullptr;
}

std::optional<VirtualScreen::Control> VirtualScreen::waitFor(const std::string& role, const std::string& name) const
{
    return lookOutFor(role, name).control();
}

VirtualScreen::Sighting VirtualScreen::lookOutFor(const std::string& role, const std::string& name) const
{
    return Sighting(role, name, std::chrono::minutes(1));
}

std::optional<VirtualScreen::Control> VirtualScreen::atRest(const std::string& role, const std::string& name) const
{
    std::optional<Control> last = waitFor(role, name);
    eventually([&] {
        const auto now = find(role, name);
        const bool resting = now && last && now->rect == last->rect;
        last = now;
        return resting;
    });
    return last;
}

bool VirtualScreen::clickControl(const std::string& role, const std::string& name) const
{
    const auto control = atRest(role, name);
    if (control)
        click(control->rect.center().x(), control->rect.center().y());
    return control.has_value();
}

bool VirtualScreen::choose(const std::string& role, const std::string& name) const
{
    return clickControl(role, name) && eventually([&] {
        const auto control = find(role, name);
        return control && control->checked;
    });
}

std::optional<VirtualScreen::Shown> VirtualScreen::focused() const
{
    for (Shown& control : shown())
        if (control.focused)
            return std::move(control);
    return std::nullopt;
}

std::optional<VirtualScreen::Shown> VirtualScreen::moveFocus(const std::string& keys,
                                                            const std::optional<Shown>& from) const
{
    const auto same = [](const Shown& one, const Shown& other) {
        return one.role == other.role && one.name == other.name && one.rect == other.rect;
    };
    press(keys);
    std::optional<Shown> now;
    eventually([&] {
        now = focused();
        return now && !(from && same(*now, *from));
    });
    return now;
}

XcbConnection connectTo(const std::string& display)
{
    XcbConnection connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return nullptr;
    return connection;
}

} // namespace quorvello::testing
