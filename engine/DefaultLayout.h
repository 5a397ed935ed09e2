#pragma once

#include <cstddef>

// The layout text of an engine that has loaded no instrument (resources/DefaultLayout.xml, compiled in).
extern const unsigned char tansyDefaultLayoutXml[];
extern const std::size_t tansyDefaultLayoutXmlSize;
