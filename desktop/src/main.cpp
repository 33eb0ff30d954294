// Sorvel: the student portal in a window of its own.

#include "build_identity.hpp"
#include "main_window.hpp"
#include "packaged_context.hpp"

#include <shell/application.hpp>

int main() {
    auto app = shell::Builder::with_defaults().setup(sorvel::set_up_main_window).build(sorvel::packaged_context());
    if (!app)
        shell::exit_after_fatal_error(sorvel::identity::product_name, app.error());
    std::move(app).value().run([](shell::RunNotice) {});
}
