// A program on our shell whose set-up step fails in the way its first
// argument names, so that tests can watch how start-up ends:
//   "error":     the step returns an error
//   "throw":     the step throws
//   "duplicate": the shell refuses a second window with the same label

#include <shell/application.hpp>
#include <shell/window_builder.hpp>

#include <stdexcept>
#include <string_view>

namespace {

shell::Status build_main(shell::Application& app) {
    auto address = url::parse("about:blank");
    shell::WindowBuilder window(app, "main", *address);
    window.title("probe").inner_size(400, 300);
    auto built = std::move(window).build();
    if (!built)
        return std::move(built).error();
    return {};
}

}   // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    auto setup = [mode](shell::Application& app) -> shell::Status {
        if (mode == "error")
            return shell::Error{"the probe's set-up step refused"};
        if (mode == "throw")
            throw std::runtime_error("the probe's set-up step threw");
        if (auto first = build_main(app); !first)
            return first;
        return build_main(app);
    };
    auto app =
        shell::Builder::with_defaults().setup(setup).build(shell::Context{.identity = {.product_name = "Probe"}});
    if (!app)
        shell::exit_after_fatal_error("Probe", app.error());
    std::move(app).value().run([](shell::RunNotice) {});
}
