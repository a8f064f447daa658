#pragma once

// Reading what a plug-in painted into its own native window (X11), from a connection of the test's own,
// for tests that must see that a loaded plug-in's editor really paints.

namespace hosttest
{
/** An X connection of the test's own (libX11 and libXcomposite are loaded at run time, so the test
    program need not link them). Message thread of the test; allocates. */
class NativeWindowPixels
{
public:
    /** Opens a connection to the display named by $DISPLAY; isOpen() tells whether it could. */
    NativeWindowPixels();

    /** Closes the connection. */
    ~NativeWindowPixels();

    NativeWindowPixels (const NativeWindowPixels&) = delete;
    NativeWindowPixels& operator= (const NativeWindowPixels&) = delete;

    /** True when the display was opened and the functions this needs were found. */
    bool isOpen() const noexcept;

    /** Keeps the contents of the windows made inside `parent` (a native window handle) from now on in
        windows of their own, off the screen (the Composite extension's automatic redirection), so that
        they can be read even where other programs' windows cover them on a shared display. True when
        the server did so. */
    bool keepChildrenOffScreen (void* parent);

    /** The number of distinct colours in a grid of samples (every `step` pixels) of the window `window`
        (a native window handle); 0 when it cannot be read (not viewable, or no such window). An editor
        that has painted shows many; a window nothing painted into shows one. */
    int countColours (void* window, int step = 4);

private:
    struct Functions;
    Functions* functions = nullptr;
    void* display = nullptr;
};
} // namespace hosttest
