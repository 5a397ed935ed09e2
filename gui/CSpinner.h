#pragma once

#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

// A busy indicator: a ring of twelve faint petals on which a dark petal lights up one position further every 75 ms
// and fades out over half a second. The timer runs while the spinner itself is visible, whether or not it is
// showing.
class CSpinner : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int tickMs = 75;
    static constexpr int fadeMs = 500;

    CSpinner();

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    int getPosition() const noexcept { return position; }
    const juce::Array<float>& getPhases() const noexcept { return phases; }
    const juce::Path& getPetalPath() const noexcept { return petalPath; }
    juce::Point<float> getPivot() const noexcept;

    // The lit petal of one tick: drawn once, then faded out by the desktop's animator as it is deleted.
    class ProgressPetal : public juce::Component
    {
    public:
        ProgressPetal (juce::AffineTransform t, juce::Path p) : transform (t), path (std::move (p)) {}
        ~ProgressPetal() override;

        void paint (juce::Graphics& g) override;

    private:
        juce::AffineTransform transform;
        juce::Path path;
    };

private:
    juce::AffineTransform rotationAt (int index) const;

    // Set by each paint; zero until the first.
    float petalWidth = 0.0f, petalHeight = 0.0f;
    float petalX = 0.0f, petalY = 0.0f;
    juce::Path petalPath;
    int position = 0;
    juce::Array<float> phases;
    // Ticks step only on the thread that made the spinner: a host may build the window on its own thread while
    // JUCE still dispatches the plug-in's timers on another.
    const std::thread::id ownThread = std::this_thread::get_id();

    JUCE_DECLARE_NON_COPYABLE (CSpinner)
};
