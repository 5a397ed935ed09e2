#pragma once

// The highest level that any one gain stage applies (a velocity, zone, pan, output or expression gain). Settings
// from files, saved states or hosts may ask for more; bounded stages keep the mix finite in single precision.
constexpr float maximumGainDb = 120.0f;
constexpr float maximumGain = 1.0e6f;
