#include "icon.hpp"

#include "dpi.hpp"

#include <cstring>
#include <vector>

namespace shell::win32 {
namespace {

int icon_axis(int metric, UINT dpi, int at_96_dpi) noexcept {
    const int size = system_metric_for_dpi(metric, dpi);
    return size > 0 ? size : scale_to_dpi(at_96_dpi, dpi);
}

BITMAPINFO top_down_32_bit(int width, int height) noexcept {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The bitmap's pixels as 32-bit BGRA rows, top row first.
std::optional<std::vector<std::uint8_t>> read_pixels(HBITMAP bitmap, int width, int height) {
    UniqueScreenDc screen(GetDC(nullptr));
    if (!screen)
        return std::nullopt;
    BITMAPINFO info = top_down_32_bit(width, height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        return std::nullopt;
    return pixels;
}

}   // namespace

WindowIconSizes window_icon_sizes(UINT dpi) noexcept {
    // Measured for the DPI asked for, not the system's: a window on a
    // monitor of another DPI than the primary one draws its icons at its own.
    return WindowIconSizes{.big_side = icon_axis(SM_CXICON, dpi, 32), .small_side = icon_axis(SM_CXSMICON, dpi, 16)};
}

UniqueIcon load_icon_group_icon(int resource_id, int size) noexcept {
    // Not shared (LR_SHARED): each handle is the caller's to destroy.
    UniqueIcon icon(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource_id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    ICONINFO parts{};
    if (!icon || !GetIconInfo(icon.get(), &parts))
        return nullptr;
    UniqueBitmap colour(parts.hbmColor);
    UniqueBitmap mask(parts.hbmMask);
    // A monochrome icon has no colour bitmap; the window keeps the class's
    // icon then, as it does without a group.
    return colour ? std::move(icon) : nullptr;
}

std::optional<Icon> load_icon_group(int resource_id, int size) {
    UniqueIcon icon = load_icon_group_icon(resource_id, size);
    if (!icon)
        return std::nullopt;
    return icon_image(icon.get());
}

std::optional<Icon> icon_image(HICON icon) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts))
        return std::nullopt;
    UniqueBitmap colour(parts.hbmColor);
    UniqueBitmap mask(parts.hbmMask);
    // A monochrome icon keeps image and mask in one bitmap and has no colour
    // one; the window then shows no icon of the program's own.
    if (!colour)
        return std::nullopt;
    BITMAP shape{};
    if (GetObjectW(colour.get(), sizeof shape, &shape) == 0 || shape.bmWidth <= 0 || shape.bmHeight <= 0)
        return std::nullopt;
    auto bgra = read_pixels(colour.get(), shape.bmWidth, shape.bmHeight);
    if (!bgra)
        return std::nullopt;

    bool has_alpha = false;
    for (std::size_t i = 3; i < bgra->size() && !has_alpha; i += 4)
        has_alpha = (*bgra)[i] != 0;
    // An image without an alpha channel takes its transparency from the
    // mask, where a set bit means transparent.
    if (!has_alpha) {
        auto transparency = mask ? read_pixels(mask.get(), shape.bmWidth, shape.bmHeight) : std::nullopt;
        for (std::size_t i = 0; i < bgra->size(); i += 4)
            (*bgra)[i + 3] = transparency && (*transparency)[i] != 0 ? 0 : 255;
    }

    Icon image{.width = shape.bmWidth, .height = shape.bmHeight, .rgba = std::move(*bgra)};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

UniqueIcon make_icon(const Icon& image) {
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != size)
        return nullptr;
    BITMAPINFO info = top_down_32_bit(image.width, image.height);
    void* bits = nullptr;
    UniqueBitmap colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr)
        return nullptr;
    auto* bgra = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < size; i += 4) {
        bgra[i] = image.rgba[i + 2];
        bgra[i + 1] = image.rgba[i + 1];
        bgra[i + 2] = image.rgba[i];
        bgra[i + 3] = image.rgba[i + 3];
    }
    // With an alpha channel in the colour bitmap the mask is not used for
    // drawing, but an icon must still have one: all clear, rows padded to
    // 16 bits.
    const std::size_t mask_stride = (static_cast<std::size_t>(image.width) + 15) / 16 * 2;
    const std::vector<std::uint8_t> clear(mask_stride * static_cast<std::size_t>(image.height));
    UniqueBitmap mask(CreateBitmap(image.width, image.height, 1, 1, clear.data()));
    if (!mask)
        return nullptr;
    ICONINFO parts{.fIcon = TRUE, .xHotspot = 0, .yHotspot = 0, .hbmMask = mask.get(), .hbmColor = colour.get()};
    return UniqueIcon(CreateIconIndirect(&parts));   // copies both bitmaps
}

}   // namespace shell::win32
