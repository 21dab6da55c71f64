#pragma once
// An OpenGL ES 1.1 rendering context with an offscreen framebuffer (one RGBA8 colour
// renderbuffer, no depth or stencil), on EGL. The EGL display is initialised once per process:
// Mesa's surfaceless platform when the driver offers it (no display server needed), else the
// default display. Each context is made, used and destroyed on one thread.
//
// Thread safety: one object per thread; create() may be called from several threads at once.
#include <QImage>
#include <QList>
#include <QString>
#include <future>
#include <memory>

namespace velm {

class GlesOffscreen {
public:
    // Creates a context and makes it current on the calling thread. Returns nullptr and sets
    // *error to the failing EGL step when no context can be had.
    static std::unique_ptr<GlesOffscreen> create(QString *error);
    // Starts opening the EGL display on a thread of its own and returns at once, so that the
    // driver loads while the caller does other work (a command line decoding its photo). The
    // first create() waits for it; an error is reported by create() as usual. The returned
    // future waits for the opening when it goes, so the driver is never left half loaded at exit.
    [[nodiscard]] static std::future<void> preload();
    // Releases the framebuffer and the context, in reverse order of creation.
    ~GlesOffscreen();
    GlesOffscreen(const GlesOffscreen &) = delete;
    GlesOffscreen &operator=(const GlesOffscreen &) = delete;

    bool makeCurrent(QString *error);
    // Creates and binds a framebuffer of w x h pixels. Fails (with *error) for sizes of 0, or
    // beyond the implementation's limit, or when the framebuffer is incomplete.
    bool createFramebuffer(int width, int height, QString *error);
    void deleteFramebuffer();
    bool hasFramebuffer() const { return m_framebuffer != 0; }
    void bindFramebuffer();
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Reads the framebuffer back as an upright image (top row first),
    // Format_ARGB32_Premultiplied. A null image when there is no framebuffer or the read-back
    // itself raises a GL error (errors pending from earlier calls are not its concern: see
    // takeGlErrors).
    QImage readPixels();
    // Whether the bound framebuffer is complete (false without a framebuffer).
    bool isFramebufferComplete();
    // Clears and returns the GL errors pending on the current context (at most a few: some
    // drivers keep one flag per kind of error).
    static QList<unsigned> takeGlErrors();

    // "surfaceless" or "default"; empty before the first create().
    static QString displayKind();
    // The largest renderbuffer side; valid while a context is current.
    static int maxRenderbufferSize();
    // Whether the current context lists the GL extension (whole-word match).
    static bool hasGlExtension(const char *name);
    // Whether pixels can travel in the byte order of Format_ARGB32_Premultiplied (B, G, R, A in
    // memory) both ways, saving a conversion on upload and read-back. Needs a current context.
    static bool supportsBgra();

private:
    GlesOffscreen() = default;
    void *m_context = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_renderbuffer = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace velm
