#pragma once

#include <string>

#include "engine/ZGroupSettings.h"

class ZInstrument;

// A set of zones sharing one settings block. Only ZInstrument::addGroup creates groups; the engine owns them.
class ZGroup
{
public:
    explicit ZGroup (ZInstrument& owner);
    ~ZGroup();

    ZGroup (const ZGroup&) = delete;
    ZGroup& operator= (const ZGroup&) = delete;

    ZGroupSettings settings;
    std::string name;

    ZInstrument& getInstrument() const noexcept { return instrument; }

private:
    ZInstrument& instrument;
};
