#include "engine/ZGroup.h"

ZGroup::ZGroup (ZInstrument& owner) : instrument (owner)
{
}

ZGroup::~ZGroup() = default;
