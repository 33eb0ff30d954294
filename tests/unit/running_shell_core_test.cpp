// The running application's bookkeeping that every backend shares, against a
// backend of the test's own whose windows close when the test says so.

#include "common/running_shell_core.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class ScriptedShell final : public shell::RunningShellCore {
  public:
    explicit ScriptedShell(shell::SetupStep setup = nullptr)
        : RunningShellCore(shell::Context{.identity = {.product_name = "Probe"}}, std::move(setup)) {}

    // What the next window's build does.
    std::optional<shell::Error> refuse_next;
    bool close_while_building = false;
    // The loop's script: what happens after its first turn.
    std::function<void(ScriptedShell&)> after_first_turn;

    int loop_quits = 0;
    std::map<std::string, std::function<void()>> closers;   // closes the window of a label
    std::map<std::string, std::weak_ptr<void>> kept;        // what the shell holds of each window

    shell::Result<std::filesystem::path> downloads_dir() override { return shell::Error{"none here"}; }

    void close(const std::string& label) { std::exchange(closers.at(label), nullptr)(); }
    void let_go() { let_windows_go(); }

  private:
    shell::Result<KeptWindow> open_window(shell::WindowDescription description,
                                          std::function<void()> on_closed) override {
        if (refuse_next)
            return *std::exchange(refuse_next, std::nullopt);
        auto window = std::make_shared<std::string>(description.label);
        kept[description.label] = window;
        if (std::exchange(close_while_building, false)) {
            on_closed();
            return KeptWindow(window);
        }
        closers[description.label] = std::move(on_closed);
        return KeptWindow(window);
    }
    void run_loop() override {
        loop_ready();
        if (after_first_turn)
            after_first_turn(*this);
    }
    void quit_loop() noexcept override { ++loop_quits; }
};

shell::WindowDescription window_labelled(std::string label) {
    return shell::WindowDescription{.label = std::move(label), .first_address = *url::parse("about:blank")};
}

TEST(RunningShellCore, LabelsAreUniqueAndAFailedBuildLeavesItsLabelFree) {
    ScriptedShell shell;
    ASSERT_TRUE(shell.build_window(window_labelled("main")).ok());

    auto again = shell.build_window(window_labelled("main"));
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().description.find("\"main\""), std::string::npos) << again.error().description;
    EXPECT_FALSE(shell.kept["main"].expired()) << "the window that has the label stays";

    shell.refuse_next = shell::Error{"no room for a window"};
    auto refused = shell.build_window(window_labelled("second"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().description, "no room for a window");
    auto built = shell.build_window(window_labelled("second"));
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built.value().label, "second");
}

TEST(RunningShellCore, OnlyTheLastWindowToGoEndsTheLoop) {
    ScriptedShell shell;
    ASSERT_TRUE(shell.build_window(window_labelled("first")).ok());
    ASSERT_TRUE(shell.build_window(window_labelled("second")).ok());

    shell.close("first");
    EXPECT_EQ(shell.loop_quits, 0);
    EXPECT_TRUE(shell.kept["first"].expired()) << "what the shell kept of a closed window goes with it";
    EXPECT_FALSE(shell.kept["second"].expired());
    // The label is free again.
    ASSERT_TRUE(shell.build_window(window_labelled("first")).ok());

    shell.close("second");
    EXPECT_EQ(shell.loop_quits, 0);
    shell.close("first");
    EXPECT_EQ(shell.loop_quits, 1);
    EXPECT_TRUE(shell.kept["first"].expired());
}

TEST(RunningShellCore, AWindowClosedWhileItIsBuiltIsGoneAndEndsTheLoop) {
    ScriptedShell shell;
    shell.close_while_building = true;
    ASSERT_TRUE(shell.build_window(window_labelled("main")).ok());
    EXPECT_EQ(shell.loop_quits, 1);
    EXPECT_TRUE(shell.kept["main"].expired());
    // Nothing of it is left to hold its label.
    EXPECT_TRUE(shell.build_window(window_labelled("main")).ok());
}

TEST(RunningShellCore, WindowsCanBeLetGoWithoutEndingTheLoop) {
    ScriptedShell shell;
    ASSERT_TRUE(shell.build_window(window_labelled("main")).ok());
    shell.let_go();
    EXPECT_TRUE(shell.kept["main"].expired());
    EXPECT_EQ(shell.loop_quits, 0);
}

#if GTEST_HAS_DEATH_TEST
// The notices go to standard error, where the test reads them back from the
// ended process.
void write_notice(shell::RunNotice notice) {
    const char* names[] = {"Ready", "ExitRequested", "Exit"};
    std::fprintf(stderr, "%s;", names[static_cast<int>(notice)]);
    std::fflush(stderr);
}

TEST(RunningShellCoreRun, SetsUpAtTheFirstTurnAndEndsWithZeroAfterTheLastWindow) {
    auto run = [] {
        ScriptedShell shell([](shell::Application& app) -> shell::Status {
            std::fprintf(stderr, "set-up;");
            if (auto built = app.build_window(window_labelled("main")); !built)
                return std::move(built).error();
            return {};
        });
        shell.after_first_turn = [](ScriptedShell& running) { running.close("main"); };
        shell.run(write_notice);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^Ready;set-up;ExitRequested;Exit;$");
}

TEST(RunningShellCoreRun, ASetUpStepThatFailsEndsWith101AndOneLine) {
    auto run = [] {
        ScriptedShell shell([](shell::Application&) -> shell::Status { return shell::Error{"no portal"}; });
        shell.run(write_notice);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(101), "^Ready;error while running Probe: no portal\n$");
}
#endif

}   // namespace
