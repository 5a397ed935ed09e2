#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes a ".zqx" instrument that makes sound on every key: one active group per entry of groupOutputs, routed to
// that output pair, each with one zone that plays an embedded 16-bit mono tone (a decaying sine of `frames`
// frames at 44.1 kHz, root key 60). `instrument` may change the instrument settings block first.
struct ZInstrumentSettings;
void writeSoundingInstrument (const std::string& path, const std::string& name,
                              const std::vector<std::int32_t>& groupOutputs, std::uint64_t frames = 22050,
                              const std::function<void (ZInstrumentSettings&)>& instrument = {});
