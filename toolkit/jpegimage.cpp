#include "jpegimage.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace platform {

namespace {

// Larger pictures are refused rather than decoded: a photograph this big is a broken file.
constexpr JDIMENSION maxSide = 4096;

// libjpeg's own error handler exits the process; this one jumps back to the decoder instead.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings (corrupt data the library could skip over) are counted, not printed.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// Everything the decoder touches after setjmp lives here, on the heap, so that a jump back
// finds it as it was left and frees it with the rest.
struct Decoder
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    std::vector<unsigned char> pixels;
};

} // namespace

std::optional<QImage> decodeJpeg(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return std::nullopt;

    const auto d = std::make_unique<Decoder>();
    d->info.err = jpeg_std_error(&d->errors.base);
    d->errors.base.error_exit = onError;
    d->errors.base.emit_message = onMessage;
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(&d->info);
        return std::nullopt;
    }

    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d->info, TRUE);
    if (d->info.image_width > maxSide || d->info.image_height > maxSide
        || d->info.num_components > 3) {
        jpeg_destroy_decompress(&d->info);
        return std::nullopt;
    }
    d->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d->info);

    const JDIMENSION width = d->info.output_width;
    const JDIMENSION height = d->info.output_height;
    const std::size_t stride = std::size_t(width) * 3;
    d->pixels.resize(stride * height);
    while (d->info.output_scanline < height) {
        JSAMPROW row = d->pixels.data() + stride * d->info.output_scanline;
        jpeg_read_scanlines(&d->info, &row, 1);
    }
    jpeg_finish_decompress(&d->info);
    const bool damaged = d->errors.base.num_warnings > 0;
    jpeg_destroy_decompress(&d->info);
    if (damaged)
        return std::nullopt; // a half-grey photograph is worse than the face

    QImage image(int(width), int(height), QImage::Format_RGB888);
    for (JDIMENSION y = 0; y < height; ++y)
        std::copy_n(d->pixels.data() + stride * y, stride, image.scanLine(int(y)));
    return image;
}

} // namespace platform
