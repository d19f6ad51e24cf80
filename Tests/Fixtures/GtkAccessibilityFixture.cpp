// fenro-gtk-fixture: a small GTK 3 application for the tests that read other applications'
// elements and menus through the accessibility bus.
//
//   fenro-gtk-fixture --output FILE [--title TITLE] [--geometry WxH+X+Y] [--no-model-accels]
//
// One window (the title, "Fixture" by default, placed with USPosition so that the window manager
// honours it) holding a menu bar built from the application's menu model, two buttons "Apply"
// and "Reset", and a text field holding "hello brave world". The menu model is exported on the
// session bus as every GtkApplication exports it (org.gtk.Menus / org.gtk.Actions, named by the
// window's _GTK_* properties):
//   File: New (Ctrl+N, app.new) · Save As… (Ctrl+Shift+S, win.save-as) · Print (Ctrl+P, app.print,
//         disabled) · Quit (Ctrl+Q, app.quit)
//   View: Show Grid (F7, app.grid, a check item, on) · Reload (F5, app.reload)
// Every handler appends one line to FILE and flushes it:
//   ready pid=N                          once the window is shown
//   action NAME                          a menu item's action ran (for app.grid: "action grid on|off")
//   clicked LABEL                        a button's handler ran
// The application is not unique, so several can run on one bus. It needs DISPLAY and a session
// bus (DBUS_SESSION_BUS_ADDRESS); the toolkit reaches the accessibility bus through that.
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* output = nullptr;
std::string title = "Fixture";
int width = 420, height = 260, x = 100, y = 100;

void record(const std::string& line) {
    if (!output) return;
    std::fprintf(output, "%s\n", line.c_str());
    std::fflush(output);
}

void onAction(GSimpleAction* action, GVariant*, gpointer) { record(std::string("action ") + g_action_get_name(G_ACTION(action))); }

void onGrid(GSimpleAction* action, GVariant*, gpointer) {
    GVariant* state = g_action_get_state(G_ACTION(action));
    const bool next = !g_variant_get_boolean(state);
    g_variant_unref(state);
    g_simple_action_set_state(action, g_variant_new_boolean(next));
    record(std::string("action grid ") + (next ? "on" : "off"));
}

void onClicked(GtkButton* button, gpointer) { record(std::string("clicked ") + gtk_button_get_label(button)); }

// The shortcut goes into the model too (as a menu file's "accel" attribute puts it), so the
// exported model carries it for a panel that shows the menu.
// With --no-model-accels it does not, as most applications leave it out (they set their
// accelerators in code only): the shortcuts are then on the accessibility bus alone.
bool modelAccels = true;

void appendItem(GMenu* menu, const char* label, const char* action, const char* accel) {
    GMenuItem* item = g_menu_item_new(label, action);
    if (modelAccels) g_menu_item_set_attribute(item, "accel", "s", accel);
    g_menu_append_item(menu, item);
    g_object_unref(item);
}

GMenuModel* buildMenuBar() {
    GMenu* bar = g_menu_new();
    GMenu* file = g_menu_new();
    GMenu* fileMain = g_menu_new();
    appendItem(fileMain, "_New", "app.new", "<Primary>n");
    appendItem(fileMain, "Save _As…", "win.save-as", "<Primary><Shift>s");
    appendItem(fileMain, "_Print", "app.print", "<Primary>p");
    g_menu_append_section(file, nullptr, G_MENU_MODEL(fileMain));
    GMenu* fileEnd = g_menu_new();
    appendItem(fileEnd, "_Quit", "app.quit", "<Primary>q");
    g_menu_append_section(file, nullptr, G_MENU_MODEL(fileEnd));
    g_menu_append_submenu(bar, "_File", G_MENU_MODEL(file));
    GMenu* view = g_menu_new();
    appendItem(view, "Show _Grid", "app.grid", "F7");
    appendItem(view, "_Reload", "app.reload", "F5");
    g_menu_append_submenu(bar, "_View", G_MENU_MODEL(view));
    g_object_unref(fileMain);
    g_object_unref(fileEnd);
    g_object_unref(file);
    g_object_unref(view);
    return G_MENU_MODEL(bar);
}

void onStartup(GApplication* application, gpointer) {
    const GActionEntry entries[] = {
        {"new", onAction, nullptr, nullptr, nullptr, {}},
        {"print", onAction, nullptr, nullptr, nullptr, {}},
        {"quit", onAction, nullptr, nullptr, nullptr, {}},
        {"reload", onAction, nullptr, nullptr, nullptr, {}},
        {"grid", onGrid, nullptr, "true", nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application), entries, G_N_ELEMENTS(entries), nullptr);
    g_simple_action_set_enabled(G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(application), "print")), FALSE);
    auto* gtkApplication = GTK_APPLICATION(application);
    const struct {
        const char* action;
        const char* accel;
    } accels[] = {{"app.new", "<Primary>n"}, {"win.save-as", "<Primary><Shift>s"}, {"app.print", "<Primary>p"},
                  {"app.quit", "<Primary>q"}, {"app.grid", "F7"},           {"app.reload", "F5"}};
    for (const auto& a : accels) {
        const char* list[] = {a.accel, nullptr};
        gtk_application_set_accels_for_action(gtkApplication, a.action, list);
    }
    GMenuModel* bar = buildMenuBar();
    gtk_application_set_menubar(gtkApplication, bar);
    g_object_unref(bar);
}

gboolean announceReady(gpointer) {
    record("ready pid=" + std::to_string(::getpid()));
    return G_SOURCE_REMOVE;
}

void onActivate(GApplication* application, gpointer) {
    GtkWidget* window = gtk_application_window_new(GTK_APPLICATION(application));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    const GActionEntry windowEntries[] = {{"save-as", onAction, nullptr, nullptr, nullptr, {}}};
    g_action_map_add_action_entries(G_ACTION_MAP(window), windowEntries, 1, nullptr);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), x, y);
    GdkGeometry geometry{};
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_USER_POS);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    for (const char* label : {"Apply", "Reset"}) {
        GtkWidget* button = gtk_button_new_with_label(label);
        g_signal_connect(button, "clicked", G_CALLBACK(onClicked), nullptr);
        gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
    }
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "hello brave world");
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    // The accessible tree is complete once the first frame is drawn.
    g_timeout_add(200, announceReady, nullptr);
}

bool parseGeometry(const char* text) { return std::sscanf(text, "%dx%d+%d+%d", &width, &height, &x, &y) == 4; }

} // namespace

int main(int argc, char** argv) {
    const char* outputPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--output") && hasValue) {
            outputPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--title") && hasValue) {
            title = argv[++i];
        } else if (!std::strcmp(argv[i], "--geometry") && hasValue && parseGeometry(argv[i + 1])) {
            ++i;
        } else if (!std::strcmp(argv[i], "--no-model-accels")) {
            modelAccels = false;
        } else {
            std::fprintf(stderr, "usage: fenro-gtk-fixture --output FILE [--title TITLE] [--geometry WxH+X+Y] [--no-model-accels]\n");
            return 2;
        }
    }
    if (!outputPath || !(output = std::fopen(outputPath, "a"))) {
        std::fprintf(stderr, "fenro-gtk-fixture: cannot open the output file\n");
        return 2;
    }
    // The application reads no arguments of its own.
    char* programOnly[] = {argv[0], nullptr};
    GtkApplication* application = gtk_application_new("org.fenro.AccessibilityFixture", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "startup", G_CALLBACK(onStartup), nullptr);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), 1, programOnly);
    g_object_unref(application);
    std::fclose(output);
    return status;
}
