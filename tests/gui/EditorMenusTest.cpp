/*
 * Checks the popup menus built by EditorMenus by flattening each one into a string with describe
 * and comparing it with the expected text. The instrument cases show a flat menu for a single
 * folder and one sub-menu per folder otherwise, with 1-based ids, a tick on the current path and
 * an empty name when a header cannot be read. The group cases show that an empty engine gives an
 * empty menu and that the selected group is ticked.
 */
#include <gtest/gtest.h>

#include "engine/ZGroup.h"
#include "gui/EditorMenus.h"
#include "tests/support/DcZoneEngine.h"

namespace
{
    // A menu written out: "name{" for a sub-menu, "text:id" for an item with "*" when ticked.
    juce::String describe (const juce::PopupMenu& menu)
    {
        juce::StringArray parts;
        // Recurses into sub-menus, so nesting shows up as braces: a folder holding a and c becomes
        // Pianos{a:1 c:3}.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                parts.add (item.text + "{" + describe (*item.subMenu) + "}");
            else
                parts.add (item.text + ":" + juce::String (item.itemID) + (item.isTicked ? "*" : ""));
        }
        return parts.joinIntoString (" ");
    }

    juce::String nameOf (const juce::String& path)
    {
        // An instrument whose header could not be read has no name.
        return path.contains ("broken") ? juce::String() : juce::File (path).getFileNameWithoutExtension();
    }
}

TEST (InstrumentMenu, FlatForOneFolderAndOneSubMenuPerFolderOtherwise)
{
    struct Case { juce::StringArray paths; juce::String current, expected; };
    const Case cases[] {
        { { "/L/a.zqx", "/L/b.zqx", "/L/c.zqx" }, "/L/b.zqx", "a:1 b:2* c:3" },
        { { "/L/Pianos/a.zqx", "/L/Strings/b.zqx", "/L/Pianos/c.zqx" }, "/L/Pianos/c.zqx",
          "Pianos{a:1 c:3*} Strings{b:2}" },
        { { "/L/Mine.instruments/x.zqx", "/L/Mine.instruments/Pads/y.zqx" }, "", "Mine{x:1} Pads{y:2}" },
        { { "/L/.hidden/x.zqx", "/L/Keys.old/y.zqx" }, "", ".hidden{x:1} Keys{y:2}" },
        { { "/L/A/x.zqx", "/L/B/y.zqx", "/L/A/x.zqx" }, "", "A{x:1 x:1} B{y:2}" },
        { { "/L/x.zqx", "/L/x.zqx" }, "/L/x.zqx", "x:1* x:2*" },
        { { "/L/A/x.zqx", "/L/B/y.zqx", "/L/B/Y.zqx" }, "/L/B/Y.zqx", "A{x:1} B{y:2 Y:2*}" },
        { { "/L/broken.zqx", "/L/b.zqx" }, "", ":1 b:2" },
        { {}, "", "" },
    };
    // Each failure prints the case's paths joined by ';' so the cases can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ (describe (EditorMenus::buildInstrumentMenu (c.paths, nameOf, c.current)), c.expected)
            << c.paths.joinIntoString (";");
}

TEST (GroupMenu, ListsTheGroupsAndTicksTheCurrentOne)
{
    DcZoneEngine dc;
    EXPECT_EQ (EditorMenus::buildGroupMenu (dc.engine).getNumItems(), 0);

    for (const char* name : { "A", "B", "C" })
        dc.addGroup()->name = name;
    // Index 1 selects the second group, whose item id is 2.
    dc.engine.selectGroup (1);
    EXPECT_EQ (describe (EditorMenus::buildGroupMenu (dc.engine)), "A:1 B:2* C:3");
}
