/*
 * Drives a program on an X server and judges what it draws by reading the screen back. XClient is
 * the test's own connection: it paints, moves the pointer, takes screenshots and looks at windows
 * and selections. Program runs a child process in a private folder that also holds its stderr, and
 * WindowManager and Compositor build on it to run xfwm4 with its own session bus, and picom.
 * ProgramTest ties these together: it paints a known pattern, parks the pointer, starts the
 * program, waits for its window and first frame, and then compares screenshots with pictures that
 * Enlargement computes. Waits are bounded and mostly also end when the process under watch does,
 * so that a failure can be reported with its stderr.
 */
#include "E2eSupport.h"

#include "support/RootWindow.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

XClient::XClient() {
    // xcb_connect returns a connection object even when it fails, so Ok() can be asked and the
    // destructor can disconnect in either case. After a failure the screen's values are not read,
    // so check Ok() before using them.
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    // This takes the server's first screen, which is also the one that the selection names ending
    // in _S0 below refer to.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    visual_ = screen->root_visual;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
    depth_ = screen->root_depth;
}

XClient::~XClient() {
    xcb_disconnect(connection_);
}

bool XClient::Ok() const {
    return xcb_connection_has_error(connection_) == 0;
}

// xcb only queues requests that have no reply. The methods that change windows, properties or
// selections therefore finish with this call before they return.
void XClient::Sync() {
    testsupport::RoundTrip(connection_);
}

void XClient::PaintRoot(const std::function<Rgb(int, int)>& f) {
    const xcb_pixmap_t pixmap =
        testsupport::PaintRootKeepingPixmap(connection_, root_, depth_, width_, height_, f);
    // A compositor reads the wallpaper from these, so the pixmap must live on.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, Atom(name), XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
    // The old pixmap is freed only after both properties name the new one, so they never point a
    // reader at a pixmap that is gone. wallpaper_ owns the current one until the next painting.
    if (wallpaper_)
        xcb_free_pixmap(connection_, wallpaper_);
    wallpaper_ = pixmap;
    Sync();
}

// What xrdb -merge leaves on a server that had no resources before.
void XClient::SetResources(std::string_view text) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, static_cast<std::uint32_t>(text.size()), text.data());
    Sync();
}

bool XClient::MovePointer(int x, int y) {
    testsupport::FakeMotion(connection_, root_, x, y);
    // The server queues fake input like real input: it is done once the pointer
    // is seen there.
    return WaitFor(std::chrono::seconds(10), [&] {
        // A pointer position that could not be read counts as not there yet, and the next poll
        // asks again. The result is false only when the ten seconds run out.
        const auto p = testsupport::PointerOnRoot(connection_, root_);
        return p && p->x == x && p->y == y;
    });
}

Image XClient::Screenshot(int x, int y, int w, int h) {
    // The fill marks pixels that were never read. Pixels from the server are masked to 24 bits
    // below, so 0xDEADBEEF can equal none of them, and a failed screenshot cannot pass for a
    // matching picture.
    Image image{w, h, std::vector<Rgb>(static_cast<size_t>(w * h), 0xDEADBEEFu)};
    // The rectangle must lie wholly on the screen: the server answers one that sticks out with an
    // error instead of an image, and the fill is then returned.
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u),
                            nullptr);
    if (!reply)
        return image;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    // The copy takes one 32-bit word for each pixel, so a reply shorter than that is not read at
    // all. The mask drops the unused top byte, which would otherwise upset comparisons.
    if (xcb_get_image_data_length(reply) >= w * h * 4)
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = data[i] & 0xFFFFFFu;
    std::free(reply);
    return image;
}

// An unknown name is created, since only_if_exists is 0, so XCB_NONE comes back only when the
// request failed. Nothing is cached: each call is a round trip.
xcb_atom_t XClient::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Only a property of format 32 has cardinals; other formats give an empty vector, which callers
// must check before indexing. Twelve bytes give three values. They are copied because a byte
// vector must not be read through a pointer to 32-bit words.
std::vector<std::uint32_t> XClient::Property::Cardinals() const {
    std::vector<std::uint32_t> values(format == 32 ? bytes.size() / 4 : 0);
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::string XClient::Property::Text() const {
    return std::string(bytes.begin(), bytes.end());
}

std::optional<XClient::Property> XClient::GetProperty(xcb_window_t window, xcb_atom_t property) {
    return ReadProperty(window, property, true);
}

std::optional<XClient::Property> XClient::GetPropertyIfAlive(xcb_window_t window, xcb_atom_t property) {
    return ReadProperty(window, property, false);
}

std::optional<XClient::Property> XClient::ReadProperty(xcb_window_t window, xcb_atom_t property,
                                                       bool errorsAreOurs) {
    // Large enough for an icon set of 16 to 256 pixels a side.
    xcb_generic_error_t* error = nullptr;
    // The length is counted in 32-bit units, so 1 << 22 asks for up to 16 MiB. The first 0 after
    // the connection keeps the property from being deleted by the read.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 22),
        errorsAreOurs ? nullptr : &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    std::optional<Property> result;
    // A type of None is the server's answer for a property that the window does not have, and
    // gives nullopt. A property that exists but is empty gives a Property without bytes, so the
    // two can be told apart.
    if (reply->type != XCB_NONE) {
        const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        result = Property{reply->type, reply->format,
                          std::vector<std::uint8_t>(data, data + xcb_get_property_value_length(reply))};
    }
    std::free(reply);
    return result;
}

// Walking the tree meets windows that others destroy meanwhile (a window
// manager's frames, say): those errors are no fault of the test's.
std::vector<xcb_window_t> XClient::Children(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), &error);
    std::free(error);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> result(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return result;
}

// The order is that of the server's reply: the bottommost window first, the topmost last.
std::vector<xcb_window_t> XClient::Stack() {
    return Children(root_);
}

// Looks at the root's children and one level below them, because a window manager that adds frames
// makes the client a child of its frame. A window nested deeper is not found. If several match,
// the one under the lowest top-level window wins; 0 means none.
xcb_window_t XClient::FindMappedWindow(std::string_view name) {
    const auto viewable = [&](xcb_window_t window) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), &error);
        std::free(error);
        // Viewable is stricter than mapped: the window's ancestors must be mapped too, so a client
        // inside a frame that is still hidden does not count.
        const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return result;
    };
    const auto named = [&](xcb_window_t window) {
        const auto title = GetPropertyIfAlive(window, XCB_ATOM_WM_NAME);
        return title && title->Text() == name;
    };
    for (const xcb_window_t top : Children(root_)) {
        if (!viewable(top))
            continue;
        if (named(top))
            return top;
        for (const xcb_window_t inner : Children(top))
            if (viewable(inner) && named(inner))
                return inner;
    }
    return 0;
}

// Climbs from parent to parent until the next step would be the root. A client inside a frame
// gives the frame, and a window without one gives itself. The root has no parent, so asking for
// the root ends the loop and gives 0, as does a window that is gone.
xcb_window_t XClient::TopLevel(xcb_window_t window) {
    while (window) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root_)
            return window;
        window = parent;
    }
    return 0;
}

// XCB_NONE means either that nobody owns the selection or that no reply came.
xcb_window_t XClient::SelectionOwner(const char* selection) {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, Atom(selection)), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

void XClient::TakeSelection(const char* selection) {
    const xcb_window_t window = xcb_generate_id(connection_);
    // An input-only window must have depth 0 and border 0, or the server refuses it. It is never
    // mapped: it exists only to own the selection, and its id is kept so that ReleaseSelections
    // can destroy it.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection_, window, Atom(selection), XCB_CURRENT_TIME);
    selectionWindows_.push_back(window);
    Sync();
}

// A selection's owner becomes None when its window goes.
void XClient::ReleaseSelections() {
    for (const xcb_window_t window : selectionWindows_)
        xcb_destroy_window(connection_, window);
    selectionWindows_.clear();
    Sync();
}

// Window managers listen for such requests on the root through the substructure masks, so the
// event is sent there while event.window names the window it is about.
void XClient::SendToRoot(xcb_window_t window, const char* type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    Sync();
}

void XClient::Configure(xcb_window_t window, int x, int y, int width, int height) {
    // The server reads the values in the order of the mask's bits, lowest first: x, y, width,
    // height. Reordering the array would swap them silently. For a top-level window under a window
    // manager this is only a request, which the manager may change.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    Sync();
}

void XClient::Raise(xcb_window_t window) {
    // With no sibling named, Above means above all the window's siblings.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    Sync();
}

xcb_window_t XClient::CreateWindow(int x, int y, int width, int height, Rgb colour, std::string_view name) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                      XCB_CW_BACK_PIXEL, &colour);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    // User-specified position and size, north-west gravity: a window manager puts
    // the frame there instead of finding a free place of its own.
    std::uint32_t sizeHints[18] = {};
    // The flags say which of the 18 words count: 1 for the user's position, 2 for the user's size
    // and 1 << 9 for the gravity in the last word, 515 together. A word whose flag is missing is
    // ignored.
    sizeHints[0] = 1u | 2u | 1u << 9;
    sizeHints[1] = static_cast<std::uint32_t>(x);
    sizeHints[2] = static_cast<std::uint32_t>(y);
    sizeHints[3] = static_cast<std::uint32_t>(width);
    sizeHints[4] = static_cast<std::uint32_t>(height);
    sizeHints[17] = XCB_GRAVITY_NORTH_WEST;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
    // It takes the keyboard focus when given it.
    const std::uint32_t wmHints[9] = {1u, 1u};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, wmHints);
    // Mapping comes last because a window manager reads the name and the hints when the window
    // asks to be mapped.
    xcb_map_window(connection_, window);
    Sync();
    return window;
}

// Gives the size of the window without its border, and its position on the root. The window may
// vanish between the two requests, so either missing reply gives nullopt.
std::optional<XClient::Geometry> XClient::WindowGeometry(xcb_window_t window) {
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!g)
        return std::nullopt;
    Geometry result{0, 0, g->width, g->height};
    std::free(g);
    // GetGeometry gives a position relative to the parent, which under a window manager is the
    // frame. Translating the window's own 0,0 to the root gives the place on the screen that
    // screenshots need.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    if (!t)
        return std::nullopt;
    result.x = t->dst_x;
    result.y = t->dst_y;
    std::free(t);
    return result;
}

// Errors of requests without a reply arrive in the event queue with response type 0. Counting
// empties the queue and drops ordinary events with it, so a second call counts only what came
// since.
int XClient::Errors() {
    int errors = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        errors += e->response_type == 0;
        std::free(e);
    }
    return errors;
}

namespace {

// Builds NAME=value entries from our own environment with the changes applied. A change with a
// value replaces or adds the variable, and one with nullopt removes it: {"A", "1"} and {"B",
// nullopt} leave one A=1 and no B.
std::vector<std::string> ChangedEnvironment(const Program::EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const auto& change) { return change.first == name; });
        if (!changed)
            result.emplace_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

} // namespace

Program::Program(const EnvironmentChanges& changes) {
    Spawn({TIVOREL_PROGRAM}, changes);
}

Program::Program(const Command& command, const EnvironmentChanges& changes) {
    Spawn(command, changes);
}

// A constructor has no result to report a failure with, so a spawn that fails leaves pid_ at -1,
// and Running() is then false. mkdtemp writes the folder's real name over the X's in pattern,
// which is why pattern is read again afterwards.
void Program::Spawn(const Command& command, const EnvironmentChanges& changes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tivorel-e2e.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    directory_ = pattern;
    const std::string runtime = directory_ + "/runtime";
    // A runtime directory must be open to its owner alone, and Qt warns about other permissions.
    mkdir(runtime.c_str(), 0700);

    // The program's stderr is part of what is tested, so nothing of the test's own
    // environment may add to it: Qt warns without a runtime directory, and a
    // Wayland session or platform choice would change what it does.
    EnvironmentChanges all = {{"XDG_RUNTIME_DIR", runtime},
                              {"QT_QPA_PLATFORM", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"XDG_SESSION_TYPE", std::nullopt}};
    // A caller's change takes the place of the default for the same name, so each default name
    // appears once. Passing XDG_SESSION_TYPE=x11, for example, drops the nullopt that would have
    // removed it.
    for (const auto& change : changes) {
        std::erase_if(all, [&](const auto& c) { return c.first == change.first; });
        all.push_back(change);
    }
    std::vector<std::string> environment = ChangedEnvironment(all);
    // These pointers lead into the strings of environment, so that vector must neither change nor
    // go before the spawn call has returned. The same holds for argv and arguments below.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string errors = directory_ + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // An empty command leaves only the closing null pointer in argv, hence the check for at least
    // two entries. posix_spawnp returns its error instead of setting errno, and pid_ cannot be
    // relied on after a failure, so it is reset.
    if (argv.size() < 2 || posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// A child that has not been reaped is killed and waited for, so that it neither outlives the test
// nor stays a zombie. Once status_ is set the pid may belong to another process and must not be
// signalled.
Program::~Program() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait, which is then simply taken up again.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

// This is more than a query: it reaps the child when it has ended. The system hands out an exit
// status only once, so it is kept in status_, from which later calls and Wait answer.
bool Program::Running() {
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

// Empty means that the process had not ended within the bound. Otherwise this is the raw wait
// status, to be read with WIFEXITED and its kin: exit code 1 shows as 256.
std::optional<int> Program::Wait(std::chrono::milliseconds bound) {
    WaitFor(bound, [&] { return !Running(); });
    return status_;
}

// Sends no signal: it is for a process that was asked to end in another way, as the window manager
// is by losing WM_S0. stopped_ records that the end was wanted.
std::optional<int> Program::WaitForRequestedEnd(std::chrono::milliseconds bound) {
    stopped_ = true;
    return Wait(bound);
}

std::optional<int> Program::Stop(int signal, std::chrono::milliseconds bound) {
    stopped_ = true;
    // Running() reaps a child that has already ended, and then no signal is sent. A child that is
    // not yet reaped keeps its pid, so the signal cannot hit a stranger.
    if (Running())
        kill(pid_, signal);
    return Wait(bound);
}

// Reads what has been written so far, so it also works while the process runs. The file goes with
// the Program object, so read it before that is destroyed.
std::string Program::Stderr() const {
    std::ifstream in(directory_ + "/stderr", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

constexpr std::chrono::milliseconds StopBound{20000};

// A file that cannot be opened gives an empty string, which suits /proc entries that vanish or may
// not be read.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// What each thread of a process that would not end was in: its state, the kernel
// function it sleeps in and the system call it is blocked in (number and
// arguments), as /proc gives them. Enough to tell a wait on a socket from a spin.
std::string WhatItIsDoing(pid_t pid) {
    std::ostringstream out;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = FirstLine(task.path() / "stat");
        // The name in parentheses may itself hold a parenthesis, so the last one is sought. In "12
        // (a) b) S 1" the state is the S two characters after it.
        const auto close = stat.rfind(')');
        const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
        out << "\n  thread " << task.path().filename().string() << " (" << FirstLine(task.path() / "comm")
            << ") state " << state << ", in " << FirstLine(task.path() / "wchan") << ", syscall "
            << FirstLine(task.path() / "syscall");
    }
    return out.str();
}

// Asks politely, then insists: a helper that ignores SIGTERM must not outlive
// the test.
void End(Program& process, const char* name) {
    // The test is whether a status came at all, not its value: an exit with status 0 counts as
    // ended too.
    if (process.Stop(SIGTERM, StopBound))
        return;
    ADD_FAILURE() << name << " did not end within " << StopBound.count() << " ms of SIGTERM; its threads:"
                  << WhatItIsDoing(process.Pid()) << "\nits stderr:\n"
                  << process.Stderr();
    process.Stop(SIGKILL, StopBound);
}

bool AcceptsConnections(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs a closing zero byte within sun_path, so one that fills the array exactly is
    // already too long.
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The socket's file appears when the daemon binds it, before it listens. Only a connection
    // that succeeds shows that clients can be served.
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Children of ours by this name that we did not start: D-Bus starts a service
// detached, and with us as the subreaper it falls to us when its starter ends.
std::vector<pid_t> AdoptedChildren(std::string_view name) {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        // Entries of /proc that are not processes have no stat file of this kind and are passed
        // over here, as is a process that has just ended.
        if (!std::getline(in, stat))
            continue;
        // pid (comm) state ppid ...; comm may itself hold spaces and parentheses.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        // For "42 (xfconfd) S 7 ..." the rest after the last parenthesis is " S 7 ...", which
        // gives state S and parent 7.
        rest >> state >> parent;
        if (parent == getpid() && std::string_view(stat).substr(open + 1, close - open - 1) == name)
            found.push_back(static_cast<pid_t>(std::stol(stat)));
    }
    return found;
}

// Does for a bare pid what End does for a Program. waitpid works because an adopted process is our
// child, and it must be reaped here since no Program object will do it.
void EndAdopted(pid_t pid, const char* name) {
    kill(pid, SIGTERM);
    int status = 0;
    if (WaitFor(StopBound, [&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return;
    ADD_FAILURE() << name << " (pid " << pid << ") did not end within " << StopBound.count()
                  << " ms of SIGTERM; its threads:" << WhatItIsDoing(pid);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

} // namespace

::testing::AssertionResult WindowManager::Start(std::chrono::milliseconds bound) {
    // xfconfd, which the bus starts for xfwm4, is to be stopped and reaped by us.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "tivorel-wm.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return ::testing::AssertionFailure() << "no folder for the window manager's settings";
    folder_ = pattern;
    const std::string socketPath = folder_ + "/bus";
    const std::string address = "unix:path=" + socketPath;
    // The bus and xfwm4 get the same variables. A service that the bus starts inherits the bus's
    // environment, so xfconfd too keeps its settings in this folder and not in the user's.
    const Program::EnvironmentChanges environment = {
        {"DBUS_SESSION_BUS_ADDRESS", address},
        {"XDG_CONFIG_HOME", folder_ + "/config"},
        {"XDG_CACHE_HOME", folder_ + "/cache"},
        {"XDG_DATA_HOME", folder_ + "/data"},
        // GTK would start the accessibility bus, which nobody would stop.
        {"NO_AT_BRIDGE", "1"},
        {"SESSION_MANAGER", std::nullopt},
    };

    // With --nofork the daemon stays the very process that was spawned, so that its pid can be
    // watched and signalled.
    bus_.emplace(
        Program::Command{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
        environment);
    if (!bus_->Started())
        return ::testing::AssertionFailure() << "could not start dbus-daemon";
    // The wait also ends when the daemon does, so that an early exit is reported at once and not
    // after the whole bound. The second look at Running() tells the two outcomes apart.
    const bool listening =
        WaitFor(bound, [&] { return AcceptsConnections(socketPath) || !bus_->Running(); }) && bus_->Running();
    if (!listening)
        return ::testing::AssertionFailure()
               << "the session bus did not come up within " << bound.count() << " ms; " << Log();

    // xfwm4's own compositor stays off, which leaves _NET_WM_CM_S0 free for the picom that
    // Compositor starts.
    wm_.emplace(Program::Command{"xfwm4", "--compositor=off", "--sm-client-disable"}, environment);
    if (!wm_->Started())
        return ::testing::AssertionFailure() << "could not start xfwm4";
    if (!WaitFor(bound, [&] { return Managing() || !wm_->Running(); }) || !wm_->Running())
        return ::testing::AssertionFailure()
               << "xfwm4 did not take over the screen within " << bound.count() << " ms; it "
               << (wm_->Running() ? "still runs" : "ended") << "; " << Log();
    return ::testing::AssertionSuccess();
}

// It owns WM_S0 and its check window names itself, as window managers announce
// themselves; the check window of one before it is gone.
bool WindowManager::Managing() {
    if (x_.SelectionOwner("WM_S0") == XCB_NONE)
        return false;
    const xcb_atom_t check = x_.Atom("_NET_SUPPORTING_WM_CHECK");
    const auto onRoot = x_.GetPropertyIfAlive(x_.Root(), check);
    if (!onRoot || onRoot->Cardinals().size() != 1)
        return false;
    // The root's property may be left over from a window manager that has ended and name a window
    // that no longer exists. That read gives nullopt, and the answer is no.
    const auto onWindow = x_.GetPropertyIfAlive(onRoot->Cardinals()[0], check);
    return onWindow && onWindow->Cardinals() == onRoot->Cardinals();
}

bool WindowManager::Running() {
    return wm_ && wm_->Running();
}

std::string WindowManager::Log() const {
    std::string log;
    if (wm_)
        log += "xfwm4's stderr:\n" + wm_->Stderr();
    if (bus_)
        log += "\ndbus-daemon's stderr:\n" + bus_->Stderr();
    return log;
}

// The order matters: first xfwm4, then the xfconfd that served it, then the bus that both are
// connected to, and last the folder with the socket and the settings.
WindowManager::~WindowManager() {
    if (wm_) {
        // xfwm4 is asked to go as a window manager that replaces it asks: by
        // taking WM_S0, which it gives up by ending. Its SIGTERM handler is no
        // way to end it: about one run in twenty its main thread then waited on
        // a futex for good (seen with the threads' states in End's message).
        if (wm_->Running())
            x_.TakeSelection("WM_S0");
        if (!wm_->WaitForRequestedEnd(StopBound)) {
            ADD_FAILURE() << "xfwm4 did not end within " << StopBound.count()
                          << " ms of losing WM_S0; its threads:" << WhatItIsDoing(wm_->Pid());
            End(*wm_, "xfwm4");
        }
        // Until here our own window owns WM_S0. Only after it is destroyed can the selection
        // become free, which the next window manager's start and the check below rely on.
        x_.ReleaseSelections();
        EXPECT_TRUE(WaitFor(StopBound, [&] { return x_.SelectionOwner("WM_S0") == XCB_NONE; }))
            << "WM_S0 is still owned after xfwm4 ended";
    }
    for (const pid_t pid : AdoptedChildren("xfconfd"))
        EndAdopted(pid, "xfconfd");
    if (bus_)
        End(*bus_, "dbus-daemon");
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

::testing::AssertionResult Compositor::Start(std::chrono::milliseconds bound) {
    // No configuration: its defaults draw no shadows, fades or transparency.
    picom_.emplace(Program::Command{"picom", "--backend", "xrender", "--config", "/dev/null"},
                   Program::EnvironmentChanges{});
    if (!picom_->Started())
        return ::testing::AssertionFailure() << "could not start picom";
    // Owning the selection is how a compositing manager announces itself. A picom that exits early
    // ends the wait too, and the last condition turns that into a failure.
    const bool owning =
        WaitFor(bound,
                [&] { return x_.SelectionOwner("_NET_WM_CM_S0") != XCB_NONE || !picom_->Running(); }) &&
        picom_->Running();
    if (!owning)
        return ::testing::AssertionFailure()
               << "picom did not take _NET_WM_CM_S0 within " << bound.count() << " ms; " << Log();
    return ::testing::AssertionSuccess();
}

bool Compositor::Running() {
    return picom_ && picom_->Running();
}

std::string Compositor::Log() const {
    return picom_ ? "picom's stderr:\n" + picom_->Stderr() : std::string();
}

Compositor::~Compositor() {
    if (!picom_)
        return;
    // End has to come first: the selection becomes free only when picom's connection closes.
    End(*picom_, "picom");
    EXPECT_TRUE(WaitFor(StopBound, [&] { return x_.SelectionOwner("_NET_WM_CM_S0") == XCB_NONE; }))
        << "_NET_WM_CM_S0 is still owned after picom ended";
}

// Tells whether a frame pixel lies on the one-pixel outline of one of the squares, edges included,
// and in which colour. For a square from 10 to 13 both ways, (10,12) is on it and (11,12) is not.
// Where outlines overlap, the first square in the list wins.
std::optional<Rgb> RingColour(int x, int y) {
    for (const RingSquare& s : RingSquares) {
        const bool onColumn = (x == s.left || x == s.right) && y >= s.top && y <= s.bottom;
        const bool onRow = (y == s.top || y == s.bottom) && x >= s.left && x <= s.right;
        if (onColumn || onRow)
            return s.white ? 0xFFFFFFu : 0u;
    }
    return std::nullopt;
}

// Computes the picture that the magnifier should show for a pointer at px, py. Each output pixel
// is divided by scale to get a frame pixel, and that by MagnifierScale to get a source pixel. With
// scale 2, x 6 and 7 both give fx 3.
Image Enlargement(int px, int py, int screenWidth, int screenHeight,
                  const std::function<Rgb(int, int)>& source, int scale) {
    Image image{ImageWidth * scale, ImageHeight * scale, {}};
    image.pixels.resize(static_cast<size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int fx = x / scale, fy = y / scale;
            // The ring lies on top, so it is settled first and shows even where the source is off
            // the screen.
            if (const auto ring = RingColour(fx, fy)) {
                image.At(x, y) = *ring;
                continue;
            }
            const int sx = px - SourceOffsetX + fx / MagnifierScale,
                      sy = py - SourceOffsetY + fy / MagnifierScale;
            // Places beyond the screen's edge are black. source is called only for coordinates on
            // the screen, which ScreenEnlargement depends on.
            const bool onScreen = sx >= 0 && sy >= 0 && sx < screenWidth && sy < screenHeight;
            image.At(x, y) = onScreen ? source(sx, sy) : 0u;
        }
    return image;
}

// GoogleTest finds this function by its name and uses it in failure messages, which would
// otherwise list the pixels. Equal pixels give equal checksums.
void PrintTo(const Image& image, std::ostream* out) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const Rgb c : image.pixels)
        hash = (hash ^ c) * 1099511628211ull;
    *out << image.width << "x" << image.height << " image, checksum " << std::hex << hash << std::dec;
}

// An empty result means that the images are equal. All differing pixels are counted, but only the
// first five are spelled out: with 12 wrong, the text begins "12 pixels differ:" and lists five.
std::string Differences(const Image& got, const Image& want) {
    // Sizes are compared first because the loops below use one pair of bounds for both images.
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    std::ostringstream out;
    int wrong = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.At(x, y) != want.At(x, y) && ++wrong <= 5)
                out << " (" << x << "," << y << "): " << std::hex << got.At(x, y) << " instead of "
                    << want.At(x, y) << std::dec << ";";
    if (wrong == 0)
        return {};
    return std::to_string(wrong) + " pixels differ:" + out.str();
}

// Compares only the ring's own pixels and ignores what lies between them, so it works whatever is
// being magnified. An image whose screenshot failed never passes, since its fill is neither black
// nor white.
bool HasRing(const Image& frame, int scale) {
    if (frame.width != ImageWidth * scale || frame.height != ImageHeight * scale)
        return false;
    // The ring is sought in 18 by 18 frame pixels, rows 56 to 73 and columns 86 to 103. At scale 2
    // the rows run from 112 to 147, and dividing by scale leads back to the frame pixel.
    for (int y = 56 * scale; y < 74 * scale; ++y)
        for (int x = 86 * scale; x < 104 * scale; ++x)
            if (const auto ring = RingColour(x / scale, y / scale); ring && frame.At(x, y) != *ring)
                return false;
    return true;
}

// All conditions must hold together. The share of white may lie anywhere from 0.47 to 0.55: 5100
// white pixels out of 10000 pass, 5600 do not.
bool NoiseVerdict::LooksLikeNoise() const {
    return onlyBlackAndWhite && whiteOutsideCaption >= 0.47 && whiteOutsideCaption <= 0.55 &&
           captionBorderWhite && captionBlackPixels > 0;
}

NoiseVerdict AnalyseNoise(const Image& frame) {
    NoiseVerdict verdict;
    if (frame.width != ImageWidth || frame.height != ImageHeight)
        return verdict;
    // Both flags start out true and a single wrong pixel clears them for good.
    verdict.onlyBlackAndWhite = true;
    verdict.captionBorderWhite = true;
    int white = 0, outside = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const Rgb c = frame.At(x, y);
            verdict.onlyBlackAndWhite = verdict.onlyBlackAndWhite && (c == 0 || c == 0xFFFFFFu);
            const bool inCaption =
                x >= CaptionLeft && x <= CaptionRight && y >= CaptionTop && y <= CaptionBottom;
            // The caption's pixels are kept out of the share of white, which would otherwise shift
            // with its border and its text.
            if (!inCaption) {
                ++outside;
                white += c == 0xFFFFFFu;
                continue;
            }
            const bool border =
                x == CaptionLeft || x == CaptionRight || y == CaptionTop || y == CaptionBottom;
            if (border && c != 0xFFFFFFu)
                verdict.captionBorderWhite = false;
            // Black inside the caption shows that there is text on it. A black pixel on the border
            // is counted too, but has then already cleared captionBorderWhite.
            verdict.captionBlackPixels += c == 0;
        }
    verdict.whiteOutsideCaption = static_cast<double>(white) / outside;
    return verdict;
}

// Draws a part of the image as text: # for white, a dot for black and ? for any other colour. Each
// row starts on a new line, and the part is cut at the image's right and bottom edges; x0 and y0
// must not be negative.
std::string Sketch(const Image& image, int x0, int y0, int w, int h) {
    std::string out;
    for (int y = y0; y < std::min(image.height, y0 + h); ++y) {
        out += '\n';
        for (int x = x0; x < std::min(image.width, x0 + w); ++x) {
            const Rgb c = image.At(x, y);
            out += c == 0xFFFFFFu ? '#' : c == 0 ? '.' : '?';
        }
    }
    return out;
}

void ProgramTest::SetUp() {
    ASSERT_TRUE(x.Ok()) << "no X server: run this under tools/xvfb-run-test.sh";
    // The pattern and the pointer are in place before the program starts, so that its very first
    // frame already has a known right answer.
    x.PaintRoot(Pattern);
    ASSERT_TRUE(x.MovePointer(ParkX, ParkY));
    BeforeStart();
    // A failed ASSERT in BeforeStart returns only from BeforeStart, so this has to be checked here
    // to keep the program from being started.
    if (HasFatalFailure())
        return;
    program.emplace();
    ASSERT_TRUE(program->Started()) << "could not start " << TIVOREL_PROGRAM;

    const bool mapped = WaitFor(StartBound, [&] {
        // The window is looked for anew at each poll and kept in the fixture. The wait also ends
        // when the program does, so a crash at the start is reported quickly.
        window = x.FindMappedWindow("Tivorel");
        return window != 0 || !program->Running();
    });
    ASSERT_TRUE(mapped && window != 0)
        << "no mapped window \"Tivorel\" within " << StartBound.count() << " ms; the program "
        << (program->Running() ? "still runs" : "ended") << "; its stderr:\n"
        << program->Stderr();
    const auto g = x.WindowGeometry(window);
    ASSERT_TRUE(g);
    geometry = *g;
    // The window is measured in device pixels and the constants are not, hence the factor: at
    // scale 2 the window must be twice as wide as ClientWidth.
    ASSERT_EQ(geometry.width, ClientWidth * scale)
        << "the window's client area is " << geometry.width << "x" << geometry.height
        << " device pixels, not " << ClientWidth * scale << "x" << ClientHeight * scale;
    ASSERT_EQ(geometry.height, ClientHeight * scale);
    ASSERT_TRUE(geometry.x >= 0 && geometry.y >= 0) << "the window is off the screen";
    // Frame() reads the magnifier from the screen, and an area that reaches past its edge cannot
    // be read.
    ASSERT_LE(geometry.x + (ImageLeft + ImageWidth) * scale, x.Width())
        << "the magnifier is off the screen";
    ASSERT_LE(geometry.y + (ImageTop + ImageHeight) * scale, x.Height())
        << "the magnifier is off the screen";

    // The first frame is there once the magnifier shows its ring. A window
    // manager may still be moving the window into place meanwhile.
    const bool drawn = WaitFor(StartBound, [&] {
        // The geometry is refreshed before each screenshot because Frame() takes its position from
        // it. With an old one it would read the wrong part of the screen.
        if (const auto now = x.WindowGeometry(window))
            geometry = *now;
        return HasRing(Frame(), scale) || !program->Running();
    });
    ASSERT_TRUE(drawn && program->Running())
        << "the window was mapped but its magnifier showed no ring within " << StartBound.count()
        << " ms; against the enlargement it should show: "
        << Differences(Frame(), PatternEnlargement(ParkX, ParkY)) << " The program "
        << (program->Running() ? "still runs" : "ended") << "; its stderr:\n"
        << program->Stderr();
}

void ProgramTest::TearDown() {
    if (program) {
        // This must be asked before Stop, which marks the end as wanted itself and would hide a
        // program that ended on its own.
        const bool running = program->Running() || program->Stopped();
        // The program is ended before its stderr is read, so that nothing can be added afterwards.
        // SIGKILL leaves it no chance to print anything on its way out.
        program->Stop(SIGKILL, UpdateBound);
        // The program is silent when all is well: anything here is an X error, a
        // toolkit warning or a sanitizer report.
        EXPECT_EQ(program->Stderr(), "");
        // When the test has failed already, a program that is gone is not reported as a failure of
        // its own.
        EXPECT_TRUE(running || HasFailure()) << "the program ended during the test";
        // Destroying the Program deletes its folder, so this follows the last use of its stderr.
        program.reset();
    }
    EXPECT_EQ(x.Errors(), 0);
}

// Reads the screen at the place last stored in geometry, so a test that moves the window must
// update that first. Anything lying over the window shows up in the image too.
Image ProgramTest::Frame() {
    return x.Screenshot(geometry.x + ImageLeft * scale, geometry.y + ImageTop * scale, ImageWidth * scale,
                        ImageHeight * scale);
}

Image ProgramTest::Readouts() {
    return x.Screenshot(geometry.x + ReadoutLeft * scale, geometry.y + ReadoutTop * scale,
                        (ReadoutRight - ReadoutLeft) * scale, (ReadoutBottom - ReadoutTop) * scale);
}

// The expected picture here comes from the pattern alone, so it is right only while nothing else
// covers the part being magnified.
Image ProgramTest::PatternEnlargement(int px, int py) const {
    return Enlargement(px, py, x.Width(), x.Height(), Pattern, scale);
}

// Takes the expected picture from what the screen shows now, for content other than the pattern.
// One screenshot covers the whole source area.
Image ProgramTest::ScreenEnlargement(int px, int py) {
    // The area is cut to the screen because a screenshot must not reach past it. Enlargement
    // paints the missing part black without asking for it.
    const int x0 = std::max(0, px - SourceOffsetX), y0 = std::max(0, py - SourceOffsetY);
    const int x1 = std::min(x.Width(), px - SourceOffsetX + SourceWidth);
    const int y1 = std::min(x.Height(), py - SourceOffsetY + SourceHeight);
    const Image around = x.Screenshot(x0, y0, x1 - x0, y1 - y0);
    // around begins at x0, y0, so screen coordinates are shifted by that much to index it.
    return Enlargement(
        px, py, x.Width(), x.Height(), [&](int sx, int sy) { return around.At(sx - x0, sy - y0); }, scale);
}

// want is called again at each poll, so the expected picture may follow a screen that changes. A
// failed ASSERT leaves only this function; the calling test goes on unless it checks.
void ProgramTest::ExpectFrameFor(int px, int py, const std::function<Image()>& want, const char* what) {
    ASSERT_TRUE(x.MovePointer(px, py)) << what << ": the pointer did not get to " << px << "," << py;
    // Both images live outside the lambda so that the message describes the last pair compared,
    // not a later screenshot that might match by then.
    Image got, wanted;
    const bool shown = WaitFor(UpdateBound, [&] {
        wanted = want();
        got = Frame();
        return got == wanted;
    });
    EXPECT_TRUE(shown) << what << ": pointer at " << px << "," << py << ", after " << UpdateBound.count()
                       << " ms the magnifier still differs: " << Differences(got, wanted)
                       << (program->Running() ? "" : " (the program has ended)");
}

} // namespace e2e
