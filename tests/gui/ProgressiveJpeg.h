#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <juce_core/juce_core.h>

#include <jpeglib.h>

// Where each marker segment of a JPEG starts, the entropy-coded data after a scan's header belonging to the scan.
inline std::vector<std::size_t> jpegSegments (const juce::MemoryBlock& jpeg)
{
    const auto* d = static_cast<const std::uint8_t*> (jpeg.getData());
    const auto size = jpeg.getSize();
    std::vector<std::size_t> starts;
    std::size_t pos = 2;
    while (pos + 3 < size && d[pos] == 0xff)
    {
        starts.push_back (pos);
        const auto marker = d[pos + 1];
        if (marker == 0xd9)
            break;
        pos += 2 + (std::size_t) ((d[pos + 2] << 8) | d[pos + 3]);
        if (marker == 0xda)
            while (pos + 1 < size && ! (d[pos] == 0xff && d[pos + 1] != 0 && (d[pos + 1] < 0xd0 || d[pos + 1] > 0xd7)))
                ++pos;
    }
    return starts;
}

inline int jpegScans (const juce::MemoryBlock& jpeg)
{
    int scans = 0;
    for (const auto start : jpegSegments (jpeg))
        scans += static_cast<const std::uint8_t*> (jpeg.getData())[start + 1] == 0xda;
    return scans;
}

// A progressive JPEG of a grey gradient, by libjpeg's own encoder, with its first scan (and the Huffman table before it)
// repeated `repeats` more times before the end: each repeat makes the decoder go over the whole image once more.
inline juce::MemoryBlock progressiveJpeg (int width, int height, int repeats = 0)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults (&info);
    jpeg_simple_progression (&info);
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row ((std::size_t) width);
    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < width; ++x)
            row[(std::size_t) x] = (JSAMPLE) ((x + (int) info.next_scanline) & 0xff);
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    const juce::MemoryBlock encoded (buffer, size);
    std::free (buffer);

    // The first scan with the table definition right before it: from that to the next marker after the scan's
    // data that is neither a stuffed byte nor a restart.
    const auto* d = static_cast<const std::uint8_t*> (encoded.getData());
    const auto segments = jpegSegments (encoded);
    std::size_t first = 0;
    while (d[segments[first] + 1] != 0xda)
        ++first;
    const auto start = first > 0 && d[segments[first - 1] + 1] == 0xc4 ? segments[first - 1] : segments[first];
    const auto end = segments[first + 1];

    juce::MemoryBlock result (d, size - 2);  // all but the end marker
    for (int i = 0; i < repeats; ++i)
        result.append (d + start, end - start);
    result.append (d + size - 2, 2);
    return result;
}
