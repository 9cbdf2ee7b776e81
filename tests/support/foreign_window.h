#pragma once

// A window of another X client, as another program's would be: made on a
// connection of its own to the display the test runs on, given the
// keyboard focus, and counting the Page Down presses that reach it. The
// test's Qt windows then count as inactive, as they do when the player has
// switched to another program.
class ForeignWindow
{
public:
    ForeignWindow() = default;
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    // Opens the window at x, y, maps it and gives it the keyboard focus;
    // false when there is no display.
    bool show(int x, int y);
    // The Page Down presses and releases that reached the window so far.
    int pageDownPresses();
    int pageDownReleases();

private:
    void drain();

    void *display_ = nullptr;
    unsigned long window_ = 0;
    int presses_ = 0;
    int releases_ = 0;
};
