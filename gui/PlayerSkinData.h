#pragma once

#include <cstddef>

// The built-in skin's PNG files, embedded in the module from resources/ at build time.
extern const unsigned char tansySkinBackgroundPng[];
extern const std::size_t tansySkinBackgroundPngSize;
extern const unsigned char tansySkinButtonPng[];
extern const std::size_t tansySkinButtonPngSize;
extern const unsigned char tansySkinFaderThumbPng[];
extern const std::size_t tansySkinFaderThumbPngSize;
extern const unsigned char tansySkinLevelMeterPng[];
extern const std::size_t tansySkinLevelMeterPngSize;
extern const unsigned char tansySkinVUMeterPng[];
extern const std::size_t tansySkinVUMeterPngSize;
