// Build step: compiles the window's content rules with the engine, as a very
// first start would, for the build to package them (packaged_rules.hpp).
//
//   compile_main_frame_rules HOSTS_FILE OUTPUT_FOLDER
//
// HOSTS_FILE holds the allowed hosts, one a line ("exact HOST" or
// "suffix .SUFFIX"). Writes OUTPUT_FOLDER/navigation-rules.compiled, the
// engine's file, and OUTPUT_FOLDER/navigation-rules.name, the name the
// engine gave it. Needs no display. When the engine's folder does not hold
// the one file expected, both are written empty: the program then compiles
// the rules on its first start, as it would without them.

#include "glib_ptr.hpp"
#include "main_frame_rules.hpp"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace shell::gtk;

struct Compilation {
    GMainLoop* loop;
    bool compiled = false;
};

void on_compiled(GObject* store, GAsyncResult* result, gpointer data) noexcept {
    auto* compilation = static_cast<Compilation*>(data);
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (filter == nullptr) {
        std::cerr << "the engine did not compile the rules: " << (error ? error->message : "no reason given") << '\n';
        g_clear_error(&error);
    } else {
        webkit_user_content_filter_unref(filter);
        compilation->compiled = true;
    }
    g_main_loop_quit(compilation->loop);
}

bool read_hosts(const char* path, shell::AllowedHosts& allowed) {
    std::ifstream file(path);
    std::string kind, host;
    while (file >> kind >> host) {
        if (kind == "exact")
            allowed.exact.push_back(host);
        else if (kind == "suffix")
            allowed.suffixes.push_back(host);
        else
            return false;
    }
    return file.eof() && !(allowed.exact.empty() && allowed.suffixes.empty());
}

bool write_file(const std::string& path, std::string_view data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    return file.good();
}

// Takes the engine's one file, named after `identifier`, out of `folder`,
// and leaves the folder empty. False, with nothing taken, for anything else.
bool take_compiled_file(const char* folder, std::string_view identifier, std::string& name, std::string& compiled) {
    GDir* entries = g_dir_open(folder, 0, nullptr);
    if (entries == nullptr)
        return false;
    int count = 0;
    while (const char* entry = g_dir_read_name(entries)) {
        ++count;
        GCharPtr path(g_build_filename(folder, entry, nullptr));
        gchar* data = nullptr;
        gsize size = 0;
        if (count == 1 && std::string_view(entry).ends_with(identifier) &&
            g_file_get_contents(path.get(), &data, &size, nullptr)) {
            name = entry;
            compiled.assign(data, size);
            g_free(data);
        }
        g_remove(path.get());
    }
    g_dir_close(entries);
    if (count == 1 && !name.empty())
        return true;
    name.clear();
    compiled.clear();
    return false;
}

}   // namespace

int main(int argc, char** argv) {
    shell::AllowedHosts allowed;
    if (argc != 3 || !read_hosts(argv[1], allowed)) {
        std::cerr << "usage: compile_main_frame_rules HOSTS_FILE OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string rules = main_frame_rules(allowed);
    const std::string identifier = main_frame_rules_identifier(rules);

    // A folder of its own, so that the engine's one file in it is the rules.
    GCharPtr folder(g_dir_make_tmp("sorvel-rules-XXXXXX", nullptr));
    if (!folder) {
        std::cerr << "no temporary folder\n";
        return 1;
    }
    Compilation compilation{g_main_loop_new(nullptr, FALSE)};
    GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(folder.get()));
    GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(store.get(), identifier.c_str(), source.get(), nullptr, &on_compiled,
                                          &compilation);
    g_main_loop_run(compilation.loop);
    g_main_loop_unref(compilation.loop);

    std::string name, compiled;
    const bool found = take_compiled_file(folder.get(), identifier, name, compiled) && compilation.compiled;
    g_rmdir(folder.get());
    if (!found)
        std::cerr << "compile_main_frame_rules: no compiled rules to package; the program will compile them itself\n";
    const std::string out(argv[2]);
    return write_file(out + "/navigation-rules.compiled", compiled) && write_file(out + "/navigation-rules.name", name)
               ? 0
               : 1;
}
