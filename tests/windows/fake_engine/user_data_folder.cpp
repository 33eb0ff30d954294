#include "fake_engine/user_data_folder.hpp"

#include <string>

namespace fake_engine {
namespace {

constexpr wchar_t lock_name[] = L"\\fake-engine-browser-process";
const HRESULT folder_in_use = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// "running|ending", "shared|exclusive", then the options, one line each.
std::string contents(const std::wstring& options, bool exclusive, bool ending) {
    std::string text = ending ? "ending\n" : "running\n";
    text += exclusive ? "exclusive\n" : "shared\n";
    for (wchar_t c : options)
        text += static_cast<char>(c < 0x80 ? c : '?');   // the options the fake compares are ASCII
    return text;
}

}   // namespace

HRESULT UserDataFolder::join(const std::wstring& folder, const std::wstring& options, bool exclusive) {
    if (file_ && folder == folder_) {
        // This process's own browser process.
        if (ending_ || options != options_)
            return folder_in_use;
        return S_OK;
    }
    const std::wstring path = folder + lock_name;
    // Held by another: read what it runs with.
    HANDLE existing = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        shell::win32::UniqueHandle reading(existing);
        char buffer[4096];
        DWORD read = 0;
        const std::string held =
            ReadFile(existing, buffer, sizeof buffer, &read, nullptr) ? std::string(buffer, read) : std::string();
        // A shared browser process: this one's web views live in it; the
        // holder keeps the folder.
        if (!exclusive && held == contents(options, false, false))
            return S_OK;
        return folder_in_use;
    }
    // Free: this process's browser process holds it from now on. The file
    // goes with the last handle, as the lock goes with a killed process.
    HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return folder_in_use;   // taken meanwhile by another
    release();
    file_.reset(made);
    folder_ = folder;
    options_ = options;
    exclusive_ = exclusive;
    ending_ = false;
    write();
    return S_OK;
}

void UserDataFolder::mark_ending() {
    if (!file_)
        return;
    ending_ = true;
    write();
}

void UserDataFolder::release() {
    file_.reset();
    folder_.clear();
    options_.clear();
    ending_ = false;
}

void UserDataFolder::write() {
    const std::string text = contents(options_, exclusive_, ending_);
    SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    SetEndOfFile(file_.get());
    FlushFileBuffers(file_.get());
}

}   // namespace fake_engine
