#include "Platform/AtSpi/GtkAccelMap.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane::platform::atspi {
namespace {

namespace fs = std::filesystem;

TEST(GtkAccelMapTest, TheMapFileNamesTheAcceleratorInForceOfEachAction) {
    // As the toolkit writes it: defaults commented out, what the person changed not.
    const auto accelerators = parseAccelMap(
        "; mousepad GtkAccelMap rc-file         -*- scheme -*-\n"
        "; this file is an automated accelerator map dump\n"
        ";\n"
        "; (gtk_accel_path \"<Actions>/win.search.find\" \"<Primary>f\")\n"
        "; (gtk_accel_path \"<Actions>/win.file.save-as\" \"<Primary><Shift>s\")\n"
        "; (gtk_accel_path \"<Actions>/win.file.save-all\" \"\")\n"
        "(gtk_accel_path \"<Actions>/win.file.new\" \"<Alt>n\")\n"
        "; (gtk_accel_path \"<Actions>/win.file.new\" \"<Primary>n\")\n"
        "(gtk_accel_path \"<Actions>/win.edit.undo\" \"\")\n"
        "; (gtk_accel_path \"<Actions>/win.edit.undo\" \"<Primary>z\")\n"
        "  (gtk_accel_path \"<Actions>/app.quote\\\"d\" \"<Primary>q\")  \n"
        "; (gtk_accel_path \"<MainWindow>/File/Open\" \"<Primary>o\")\n"
        "; (gtk_accel_path \"<Actions>/win.broken\" \"<Primary>b\"\n"
        "; (gtk_accel_path \"<Actions>/win.unclosed \"<Primary>u\")\n"
        "(gtk_accel_path \"<Actions>/\" \"<Primary>e\")\n"
        "garbage (gtk_accel_path \"<Actions>/win.hidden\" \"<Primary>h\")\n");
    const AcceleratorsByAction expected{{"win.search.find", "<Primary>f"},
                                        {"win.file.save-as", "<Primary><Shift>s"},
                                        {"win.file.new", "<Alt>n"},
                                        {"app.quote\"d", "<Primary>q"}};
    EXPECT_EQ(accelerators, expected);
    EXPECT_TRUE(parseAccelMap("").empty());
}

TEST(GtkAccelMapTest, AnApplicationsMapFileIsFoundInItsOwnFolderByItsNamesInAnyCase) {
    testing::TemporaryDirectory home;
    const auto write = [&](const fs::path& relative) {
        fs::create_directories((home.path() / relative).parent_path());
        std::ofstream(home.path() / relative) << "; (gtk_accel_path \"<Actions>/win.x\" \"<Primary>x\")\n";
    };
    write("Mousepad/accels.scm");
    write("Thunar/accels.scm");
    write("Thunar/accels");
    write("other/accels.scm");
    fs::create_directories(home.path() / "Empty");
    const struct {
        std::vector<std::string> names;
        std::vector<fs::path> files;
    } cases[] = {
        {{"mousepad"}, {home.path() / "Mousepad/accels.scm"}},
        {{"org.xfce.mousepad"}, {home.path() / "Mousepad/accels.scm"}},
        {{"thunar", "Thunar"}, {home.path() / "Thunar/accels.scm", home.path() / "Thunar/accels"}},
        {{"empty"}, {}},
        {{"galculator"}, {}},
        {{".."}, {}},
        {{"."}, {}},
        {{"../other"}, {}},
        {{""}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(accelMapFiles(home.path(), c.names), c.files) << ::testing::PrintToString(c.names);
    EXPECT_TRUE(accelMapFiles(home.path() / "absent", {"mousepad"}).empty());
}

} // namespace
} // namespace morvane::platform::atspi
