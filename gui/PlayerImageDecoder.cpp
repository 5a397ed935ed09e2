/*
 * Picks a decoder from the data's leading bytes. When JUCE does not build its own copies of libpng
 * and libjpeg, PNG and JPEG data go to those libraries directly; GIF data goes to GifDecoder;
 * anything else goes to JUCE's ImageFileFormat, but only when JUCE carries its own PNG or JPEG
 * code. Every libjpeg error jumps back through longjmp to the setjmp in readJpegHeader or
 * readJpegPixels, and the progress hook both caps the number of scans and polls shouldStop. A
 * std::bad_alloc, or an invalid image from ImagePixels::allocate, yields a null image.
 */
#include "gui/PlayerImageDecoder.h"

#include "gui/GifDecoder.h"
#include "gui/ImagePixels.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#if ! JUCE_INCLUDE_PNGLIB_CODE
 #include <png.h>
#endif

#if ! JUCE_INCLUDE_JPEGLIB_CODE
 #include <jpeglib.h>
#endif

namespace PlayerImageDecoder
{
namespace
{
#if ! JUCE_INCLUDE_PNGLIB_CODE
bool isPng (const std::uint8_t* d, std::size_t size)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    // The size test comes first, so memcmp never reads past data shorter than the signature.
    return size >= 8 && std::memcmp (d, signature, 8) == 0;
}

// libpng's simplified reader keeps its error handling to itself.
juce::Image decodePng (const void* data, std::size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_memory (&png, data, size))
        return {};

    png.format = PNG_FORMAT_BGRA; // the byte order of juce::PixelARGB on little-endian machines
    auto image = ImagePixels::allocate (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    if (! image.isValid())
    {
        // begin_read has already allocated libpng's state, so it is freed on this early return
        // too.
        png_image_free (&png);
        return {};
    }
    bool read = false;
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // The simplified reader delivers straight alpha, while JUCE's ARGB images hold
        // premultiplied pixels, so each pixel is converted. This happens only after a successful
        // read, and inside the BitmapData scope, which closes before the image is returned.
        read = png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) != 0;
        for (int y = 0; read && y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }
    png_image_free (&png);
    return read ? image : juce::Image();
}
#endif

#if ! JUCE_INCLUDE_JPEGLIB_CODE
bool isJpeg (const std::uint8_t* d, std::size_t size)
{
    // Only two bytes are checked; anything further is left to libjpeg, whose errors come back as a
    // false return.
    return size >= 2 && d[0] == 0xff && d[1] == 0xd8;
}

// manager must stay the first member: info->err points at it, and jpegErrorExit and jpegProgress
// cast that pointer back to the whole struct.
struct JpegErrors
{
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // Points at the caller's function, which must outlive the decoding; it may be empty.
    const std::function<bool()>* shouldStop;
};

// Jumps to whichever of the two setjmp calls ran last.
void jpegErrorExit (j_common_ptr info) { std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1); }

// Called as the decoder reads each part of each scan: a JPEG with more scans than any real one stops there, and so
// does a decoding that is no longer wanted.
void jpegProgress (j_common_ptr info)
{
    const auto* errors = reinterpret_cast<JpegErrors*> (info->err);
    // An empty shouldStop is never called.
    if (reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maximumJpegScans
        || (*errors->shouldStop && (*errors->shouldStop)()))
        jpegErrorExit (info);
}
// These replace libjpeg's default handlers, which print messages.
void jpegNoMessage (j_common_ptr) {}
void jpegNoMessageLevel (j_common_ptr, int) {}

// The two steps that may fail run in functions of their own that hold no C++ objects, so a jump out of libjpeg
// skips no destructor; the image and the row buffer belong to the caller.
bool readJpegHeader (jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size)
{
    // setjmp returns nonzero only when jpegErrorExit jumps back, so a corrupt or cut-short header
    // lands here as false.
    if (setjmp (errors.jump) != 0)
        return false;

    jpeg_create_decompress (&info);
    // Set after jpeg_create_decompress, which clears the struct except for err.
    info.progress = &errors.progress;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
    jpeg_read_header (&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions (&info);
    // readJpegPixels reads exactly three samples per pixel, so any other component count is
    // refused.
    return info.output_components == 3;
}

bool readJpegPixels (jpeg_decompress_struct& info, JpegErrors& errors, JSAMPROW row, juce::Image::BitmapData& pixels)
{
    if (setjmp (errors.jump) != 0)
        return false;

    jpeg_start_decompress (&info);
    while (info.output_scanline < info.output_height)
    {
        // Taken before jpeg_read_scanlines advances output_scanline.
        const auto y = (int) info.output_scanline;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            return false;
        for (int x = 0; x < pixels.width; ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (0xff, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    jpeg_finish_decompress (&info);
    return true;
}

// The image and the row buffer live here, outside the functions that call setjmp.
juce::Image decodeJpeg (const void* data, std::size_t size, const std::function<bool()>& shouldStop)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    errors.shouldStop = &shouldStop;
    // err must be set before jpeg_create_decompress runs.
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegNoMessage;
    errors.manager.emit_message = jpegNoMessageLevel;
    errors.progress.progress_monitor = jpegProgress;

    juce::Image image;
    if (readJpegHeader (info, errors, data, size))
    {
        // If this allocation fails, the image is invalid and the pixel read below is skipped.
        image = ImagePixels::allocate (juce::Image::ARGB, (int) info.output_width, (int) info.output_height, false);
        std::vector<JSAMPLE> row;
        try
        {
            // A bad_alloc is caught here rather than in decode, so jpeg_destroy_decompress still
            // runs.
            row.resize ((std::size_t) info.output_width * 3);
        }
        catch (const std::bad_alloc&)
        {
            image = {};
        }
        if (image.isValid())
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            if (! readJpegPixels (info, errors, row.data(), pixels))
                image = {};
        }
    }
    // Runs on every path, failed ones included, and frees libjpeg's memory.
    jpeg_destroy_decompress (&info);
    return image;
}
#endif
} // namespace

juce::Image decode (const void* data, std::size_t size, const std::function<bool()>& shouldStop)
{
    // Only the JPEG path uses shouldStop, and that path may be compiled out.
    juce::ignoreUnused (shouldStop);
    try
    {
       #if ! JUCE_INCLUDE_PNGLIB_CODE
        if (isPng (static_cast<const std::uint8_t*> (data), size))
            return decodePng (data, size);
       #endif
       #if ! JUCE_INCLUDE_JPEGLIB_CODE
        if (isJpeg (static_cast<const std::uint8_t*> (data), size))
            return decodeJpeg (data, size, shouldStop);
       #endif
        if (size >= 3 && std::memcmp (data, "GIF", 3) == 0)
            return GifDecoder::decode (data, size);
       #if JUCE_INCLUDE_PNGLIB_CODE || JUCE_INCLUDE_JPEGLIB_CODE
        return juce::ImageFileFormat::loadFrom (data, size);
       #endif
    }
    catch (const std::bad_alloc&)
    {
        // The decoder's own memory could not be had: the image is left out.
    }
    // Reached for an unrecognised format when there is no JUCE fallback, or after a bad_alloc.
    return {};
}
} // namespace PlayerImageDecoder
