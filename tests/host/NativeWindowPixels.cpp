/*
 * Loads libX11 and libXcomposite at run time, opens a display connection of its own, and uses it
 * either to redirect a parent window's children off screen or to count sampled pixel colours in a
 * window. The Functions struct owns the library handles and the resolved entry points. The
 * constructor keeps it only when every symbol resolves, so a non-null display always implies a
 * usable functions pointer. Requests that may fail run inside withoutErrors, which puts a counting
 * error handler in place between two XSync calls and then restores the previous one.
 */
#include "NativeWindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <set>

namespace hosttest
{
namespace
{
/** Counted while a request of ours may fail (a window that went away, or is not viewable), instead of
    ending the program (Xlib's default handler exits). */
int errorsSeen = 0;

// Only counts and returns 0, so a failing request leaves the program running and withoutErrors can
// report it afterwards.
int countError (Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}
} // namespace

// Each pointer type matches its Xlib or Xcomposite prototype, so every dlsym result is cast to
// exactly the signature it will be called with.
struct NativeWindowPixels::Functions
{
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using Sync = int (*) (Display*, Bool);
    using GetWindowAttributes = Status (*) (Display*, Window, XWindowAttributes*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long,
                                  int);
    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
    using QueryCompositeExtension = Bool (*) (Display*, int*, int*);
    using RedirectSubwindows = void (*) (Display*, Window, int);

    void* x11 = nullptr;
    void* composite = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    GetWindowAttributes getWindowAttributes = nullptr;
    GetImage getImage = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    QueryCompositeExtension queryComposite = nullptr;
    RedirectSubwindows redirectSubwindows = nullptr;

    bool load()
    {
        // Both handles are kept even when only one opens, so the destructor still closes whichever
        // did load.
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        composite = dlopen ("libXcomposite.so.1", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || composite == nullptr)
            return false;

        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
        sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        getWindowAttributes = reinterpret_cast<GetWindowAttributes> (dlsym (x11, "XGetWindowAttributes"));
        getImage = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
        setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));
        queryComposite =
            reinterpret_cast<QueryCompositeExtension> (dlsym (composite, "XCompositeQueryExtension"));
        redirectSubwindows =
            reinterpret_cast<RedirectSubwindows> (dlsym (composite, "XCompositeRedirectSubwindows"));

        // A single unresolved symbol makes the whole set unusable, and the constructor then
        // deletes it.
        return openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr &&
               getWindowAttributes != nullptr && getImage != nullptr && setErrorHandler != nullptr &&
               queryComposite != nullptr && redirectSubwindows != nullptr;
    }

    /** Makes the requests of `call` with errors counted; true when none failed. */
    template <typename Call> bool withoutErrors (Display* display, Call&& call) const
    {
        // This first sync lets errors from earlier requests arrive under the old handler, so they
        // are not counted against `call`.
        sync (display, False);
        // Reset only after that sync, so the count covers nothing but the requests of `call`.
        errorsSeen = 0;
        const auto previous = setErrorHandler (countError);
        call();
        // The second sync waits until the server has answered every request `call` sent, so each
        // of its errors reaches countError before the handler is put back.
        sync (display, False);
        setErrorHandler (previous);
        return errorsSeen == 0;
    }

    // Closes the libraries in reverse order of opening.
    ~Functions()
    {
        if (composite != nullptr)
            dlclose (composite);
        if (x11 != nullptr)
            dlclose (x11);
    }
};

NativeWindowPixels::NativeWindowPixels()
{
    // If load fails, both functions and display stay null, so isOpen is false and every other
    // method returns early.
    auto loaded = new Functions();

    if (loaded->load())
    {
        functions = loaded;
        // A null name means $DISPLAY. This may still return null, which leaves the functions
        // loaded but isOpen false.
        display = functions->openDisplay (nullptr);
    }
    else
    {
        delete loaded;
    }
}

NativeWindowPixels::~NativeWindowPixels()
{
    // Display is only non-null when functions was kept, so closeDisplay is always reachable here.
    if (display != nullptr)
        functions->closeDisplay (static_cast<Display*> (display));

    delete functions;
}

bool NativeWindowPixels::isOpen() const noexcept
{
    return display != nullptr;
}

bool NativeWindowPixels::keepChildrenOffScreen (void* parent)
{
    auto* dpy = static_cast<Display*> (display);
    int eventBase = 0, errorBase = 0;

    // Short-circuit order matters: queryComposite is called only after dpy is known to be
    // non-null, which also guarantees that functions is set.
    if (dpy == nullptr || parent == nullptr || !functions->queryComposite (dpy, &eventBase, &errorBase))
        return false;

    // Named here because no Xcomposite header is included to provide the constant.
    constexpr int compositeRedirectAutomatic = 0;
    return functions->withoutErrors (
        dpy, [&] { functions->redirectSubwindows (dpy, (Window) parent, compositeRedirectAutomatic); });
}

int NativeWindowPixels::countColours (void* window, int step)
{
    auto* dpy = static_cast<Display*> (display);

    if (dpy == nullptr || window == nullptr || step < 1)
        return 0;

    XWindowAttributes attributes{};
    XImage* image = nullptr;
    const auto read = functions->withoutErrors (
        dpy,
        [&]
        {
            // A failed attribute request or a window that is not viewable returns before GetImage,
            // so image stays null and the result is 0.
            if (functions->getWindowAttributes (dpy, (Window) window, &attributes) == 0 ||
                attributes.map_state != IsViewable)
                return;

            image = functions->getImage (dpy, (Window) window, 0, 0, (unsigned int) attributes.width,
                                         (unsigned int) attributes.height, AllPlanes, ZPixmap);
        });

    // Image may be non-null while `read` is false. It is still destroyed below, but no pixel is
    // counted, so 0 is returned.
    if (image == nullptr)
        return 0;

    std::set<unsigned long> colours;

    // Samples start at 0 in both axes. A 10×10 window with step 4 reads x and y at 0, 4 and 8,
    // which gives nine samples.
    if (read)
        for (int y = 0; y < image->height; y += step)
            for (int x = 0; x < image->width; x += step)
                colours.insert (image->f.get_pixel (image, x, y));

    image->f.destroy_image (image);
    return (int) colours.size();
}
} // namespace hosttest
