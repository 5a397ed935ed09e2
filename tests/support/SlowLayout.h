#pragma once

#include <string>

// A layout that the layout checks accept but whose parse takes the reading thread most of a second: unknown entities
// in text, as large as an instrument file's layout field allows.
inline std::string slowLayout()
{
    std::string layout = "<player width=\"400\" height=\"200\">";
    const auto entity = "&" + std::string (1000, 'n') + ";";
    while (layout.size() + entity.size() < 52428700)
        layout += entity;
    return layout + "</player>";
}
