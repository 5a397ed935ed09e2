#pragma once

class RFader;

// Told by an RFader when its value changes. notDragging is false for changes made while the thumb is dragged and
// true for the others (a click beside the thumb, a double-click, the wheel).
class RFaderDelegate
{
public:
    virtual ~RFaderDelegate() {}

    virtual void faderValueChanged (RFader* fader, bool notDragging) = 0;
};
