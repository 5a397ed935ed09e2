/*
 * Draws a ring of faint petals at fixed rotations and, on each timer tick, adds a brighter petal
 * at the next rotation, which then fades. Paint computes the petal geometry and path that the
 * ticks reuse, so a tick before the first paint uses a zero-sized petal. The timer follows
 * visibility, starting when the spinner is shown and stopping when it is hidden.
 */
#include "gui/CSpinner.h"

namespace
{
    constexpr float phaseStep = 0.0833f;
    constexpr float fullTurn = 6.2831855f;
    const juce::Colour petalColour (0xFF555555);
}

CSpinner::CSpinner()
{
    // The phases run from 0 up to just under 1 turn; the last one nearly repeats phase 0.
    for (float sum = 0.0f; sum <= 1.0f; sum += phaseStep)
        phases.add (sum);

    setBufferedToImage (true);
}

void CSpinner::visibilityChanged()
{
    if (isVisible())
        startTimer (tickMs);
    else
        stopTimer();
}

juce::Point<float> CSpinner::getPivot() const noexcept
{
    // The pivot sits centred above the petal, petalHeight / 1.1 above its top, so every rotation
    // swings the petal around a point clear of it.
    return { petalX + petalWidth * 0.5f, petalY - petalHeight / 1.1f };
}

juce::AffineTransform CSpinner::rotationAt (int index) const
{
    const auto pivot = getPivot();
    return juce::AffineTransform::rotation (phases[index] * fullTurn, pivot.x, pivot.y);
}

void CSpinner::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    petalWidth = w / 11.0f;
    petalHeight = h / 3.8f;
    petalX = w * 0.5f - petalWidth * 0.5f;
    petalY = h - petalHeight;

    const float corner = h / 40.0f;
    petalPath.clear();
    petalPath.addRoundedRectangle (petalX, petalY, petalWidth, petalHeight, corner, corner, true, true, true, true);

    g.setColour (petalColour.withAlpha (0.3f));
    // The last phase is skipped because it lands almost on phase 0.
    for (int i = 0; i < phases.size() - 1; ++i)
        g.fillPath (petalPath, rotationAt (i));
}

void CSpinner::timerCallback()
{
    if (std::this_thread::get_id() != ownThread)
        return;

    // Positions cycle 1..size-1, never 0, so each of the distinct spots is lit once per round.
    position = position < phases.size() - 1 ? position + 1 : 1;

    // The petal lives only until this scope ends, and its destructor hands it to the animator's
    // fade-out. It is therefore added and given bounds here, so it has a parent and a size when
    // that happens.
    auto petal = std::make_unique<ProgressPetal> (rotationAt (position), petalPath);
    addAndMakeVisible (*petal);
    petal->setBounds (getLocalBounds());
}

CSpinner::ProgressPetal::~ProgressPetal()
{
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
}

void CSpinner::ProgressPetal::paint (juce::Graphics& g)
{
    g.setColour (petalColour.withAlpha (0.8f));
    g.fillPath (path, transform);
}
