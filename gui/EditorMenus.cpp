/*
 * Builds the editor's popup menus. In the instrument menu, paths are grouped by parent folder in
 * the order each folder first appears. Item ids are list index plus 1, so 0 stays free for a
 * dismissed menu. One folder gives a flat list; several folders give one sub-menu each. The group
 * menu lists the engine's groups in the same index-plus-1 way.
 */
#include "gui/EditorMenus.h"

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"

namespace EditorMenus
{
    juce::PopupMenu buildInstrumentMenu (const juce::StringArray& paths,
                                         const std::function<juce::String (const juce::String&)>& nameOf,
                                         const juce::String& currentPath)
    {
        // folders keeps the order of first occurrence, which the HashMap does not.
        juce::StringArray folders;
        juce::HashMap<juce::String, juce::StringArray> byFolder;
        for (const auto& path : paths)
        {
            const auto folder = juce::File (path).getParentDirectory().getFullPathName();
            if (! byFolder.contains (folder))
            {
                byFolder.set (folder, {});
                folders.add (folder);
            }
            byFolder.getReference (folder).add (path);
        }

        juce::PopupMenu menu;
        // Exactly one folder gives a flat list; an empty path list has no folders and yields an
        // empty menu.
        if (folders.size() == 1)
        {
            // The flat list uses the index directly, so duplicate paths each keep their own id.
            for (int j = 0; j < paths.size(); ++j)
                menu.addItem (j + 1, nameOf (paths[j]), true, paths[j] == currentPath);
            return menu;
        }

        for (const auto& folder : folders)
        {
            juce::PopupMenu sub;
            for (const auto& path : byFolder[folder])
                sub.addItem (paths.indexOf (path, true) + 1, nameOf (path), true, path == currentPath);
            // A folder "/lib/Pianos.v2" is shown as "Pianos".
            menu.addSubMenu (juce::File (folder).getFileNameWithoutExtension(), sub, true);
        }
        return menu;
    }

    juce::PopupMenu buildGroupMenu (const ZInstrument& engine)
    {
        juce::PopupMenu menu;
        const auto* current = engine.getCurrentGroup();
        // Null groups are skipped, but ids stay i + 1, so an id still points to its group's index.
        for (int i = 0; i < engine.getNumGroups(); ++i)
            if (const auto* group = engine.getGroup (i))
                menu.addItem (i + 1, juce::String::fromUTF8 (group->name.data(), (int) group->name.size()), true,
                              group == current);
        return menu;
    }
}
