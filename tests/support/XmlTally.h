#pragma once

#include <algorithm>
#include <set>

#include <juce_core/juce_core.h>

// What a parsed XML document holds: its elements (text elements too), attributes, distinct tag and attribute names
// and the depth of its deepest element (the root is 1).
struct XmlTally
{
    int elements = 0, attributes = 0, depth = 0;
    std::set<juce::String> names;

    explicit XmlTally (const juce::XmlElement& root) { add (root, 1); }

private:
    void add (const juce::XmlElement& e, int level)
    {
        ++elements;
        if (e.isTextElement())
            return;
        depth = std::max (depth, level);
        names.insert (e.getTagName());
        attributes += e.getNumAttributes();
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.insert (e.getAttributeName (i));
        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            add (*child, level + 1);
    }
};
