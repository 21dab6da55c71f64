/*
 * Gives each thread its own OpenGL ES 1.1 context on one process-wide EGL display, drawing into an
 * offscreen framebuffer object instead of a window surface. state() opens the display, picks an
 * RGBA8 config and loads the framebuffer-object entry points once, and most methods read that
 * shared DisplayState. A caller runs create(), which leaves the context current, then
 * createFramebuffer(), draws, and calls readPixels(); the destructor deletes the framebuffer and
 * the context. The plain GL calls here act on whatever context is current on the calling thread.
 */
#include "GlesOffscreen.h"

#include "Background.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace velm {

namespace {

// The result of the one-time set-up, shared by every context. hasConfig becomes true only after
// display, extension and config checks all pass; otherwise error holds the failing step. The OES
// function pointers come from eglGetProcAddress and may be null, and create() refuses a context
// when any of six of them is null.
struct DisplayState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool hasConfig = false;
    QString kind;
    QString error;
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
};

// Whole-word match in a space-separated extension list.
bool hasExtension(const char *list, const char *name)
{
    // A null list, as a failed query returns, matches nothing.
    if (!list)
        return false;
    const size_t n = std::strlen(name);
    // strstr finds substrings, so each hit is checked for a space or a list end on both sides, and
    // a rejected hit resumes the search n characters on. Example: in "GL_EXT_foo_bar GL_EXT_foo",
    // the name "GL_EXT_foo" first hits at 0 but is followed by '_'; the next hit, at 15, follows a
    // space and ends the string, so the answer is true.
    for (const char *p = list; (p = std::strstr(p, name)); p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == ' ' || p[n] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

QString eglErrorText(const char *step)
{
    // eglGetError returns and clears the thread's last EGL error, so this must run straight after
    // the failing step; the code is printed in hexadecimal.
    return QStringLiteral("%1 failed (EGL error 0x%2)").arg(QLatin1String(step)).arg(eglGetError(), 0, 16);
}

DisplayState &state()
{
    static DisplayState s;
    static std::once_flag once;
    // call_once runs the set-up for the first caller and makes concurrent callers wait until it
    // ends; a failure is kept and never retried.
    std::call_once(once, [] {
        const char *clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        // EGL_MESA_platform_surfaceless: "a display that has no native windows" - rendering
        // goes only to framebuffer objects, which is all we need.
        if (hasExtension(clientExts, "EGL_MESA_platform_surfaceless")
            && hasExtension(clientExts, "EGL_EXT_platform_base")) {
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay) {
                s.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                s.kind = QStringLiteral("surfaceless");
            }
        }
        EGLint major = 0, minor = 0;
        // Falls back to the default display both when no surfaceless display was obtained and when
        // one was but failed to initialise; kind then reads "default".
        if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) {
            s.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            s.kind = QStringLiteral("default");
            if (s.display == EGL_NO_DISPLAY) {
                s.error = eglErrorText("eglGetDisplay");
                return;
            }
            if (!eglInitialize(s.display, &major, &minor)) {
                s.error = eglErrorText("eglInitialize");
                // The handle is reset so no later call uses a display that never initialised;
                // hasConfig stays false, so create() reports this error.
                s.display = EGL_NO_DISPLAY;
                return;
            }
        }
        const char *displayExts = eglQueryString(s.display, EGL_EXTENSIONS);
        // Contexts are made current with EGL_NO_SURFACE, which this extension permits; without it
        // every makeCurrent would fail.
        if (!hasExtension(displayExts, "EGL_KHR_surfaceless_context")) {
            s.error = QStringLiteral("EGL_KHR_surfaceless_context is not supported");
            return;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            s.error = eglErrorText("eglBindAPI");
            return;
        }
        // EGL_SURFACE_TYPE 0 asks for a config that need support no window or pbuffer surface, as
        // drawing goes only to framebuffer objects; only the first match is kept.
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                  EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        // count < 1 covers a call that succeeds yet matches no config.
        if (!eglChooseConfig(s.display, attribs, &s.config, 1, &count) || count < 1) {
            s.error = eglErrorText("eglChooseConfig (OpenGL ES 1 RGBA8)");
            return;
        }
        s.hasConfig = true;
        s.genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
        s.bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
        s.deleteFramebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(eglGetProcAddress("glDeleteFramebuffersOES"));
        s.genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(eglGetProcAddress("glGenRenderbuffersOES"));
        s.bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(eglGetProcAddress("glBindRenderbufferOES"));
        s.deleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(eglGetProcAddress("glDeleteRenderbuffersOES"));
        s.renderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(eglGetProcAddress("glRenderbufferStorageOES"));
        s.framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(eglGetProcAddress("glFramebufferRenderbufferOES"));
        s.checkFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(eglGetProcAddress("glCheckFramebufferStatusOES"));
    });
    return s;
}

} // namespace

std::future<void> GlesOffscreen::preload()
{
    // The reference is discarded: the task only forces the one-time set-up, so a later create()
    // finds it done or waits for it.
    return startInBackground([] { (void)state(); });
}

std::unique_ptr<GlesOffscreen> GlesOffscreen::create(QString *error)
{
    DisplayState &s = state();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<GlesOffscreen>();
    };
    // Any failure recorded by the set-up is returned by every create(), since the set-up never
    // runs again.
    if (!s.hasConfig)
        return fail(s.error.isEmpty() ? QStringLiteral("no EGL display") : s.error);
    // eglBindAPI is per thread: bind on the thread that creates the context.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail(eglErrorText("eglBindAPI"));
    const EGLint ctxAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    // Client version 1 requests an OpenGL ES 1.x context; no share context is given, so each
    // context's GL objects are its own.
    EGLContext ctx = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, ctxAttribs);
    if (ctx == EGL_NO_CONTEXT)
        return fail(eglErrorText("eglCreateContext (OpenGL ES 1.1)"));
    // From here the context belongs to the object, so its destructor releases it on the remaining
    // failure paths.
    std::unique_ptr<GlesOffscreen> result(new GlesOffscreen);
    result->m_context = ctx;
    if (!result->makeCurrent(error))
        return nullptr;
    if (!s.genFramebuffers || !s.bindFramebuffer || !s.genRenderbuffers || !s.renderbufferStorage
        || !s.framebufferRenderbuffer || !s.checkFramebufferStatus)
        return fail(QStringLiteral("GL_OES_framebuffer_object is not available"));
    return result;
}

GlesOffscreen::~GlesOffscreen()
{
    DisplayState &s = state();
    if (!m_context)
        return;
    // The framebuffer belongs to this context, so it is deleted only when the context can be made
    // current; either way the context is then destroyed.
    if (eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context)))
        deleteFramebuffer();
    // Releasing the context from the thread first lets eglDestroyContext free it at once rather
    // than when it stops being current.
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, static_cast<EGLContext>(m_context));
    // Frees the per-thread state that EGL keeps for this thread.
    eglReleaseThread();
}

bool GlesOffscreen::makeCurrent(QString *error)
{
    DisplayState &s = state();
    if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context))) {
        if (error)
            *error = eglErrorText("eglMakeCurrent");
        return false;
    }
    return true;
}

int GlesOffscreen::maxRenderbufferSize()
{
    GLint value = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &value);
    return value;
}

bool GlesOffscreen::createFramebuffer(int width, int height, QString *error)
{
    DisplayState &s = state();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (width <= 0 || height <= 0)
        return fail(QStringLiteral("framebuffer size %1 x %2 is empty").arg(width).arg(height));
    const int limit = maxRenderbufferSize();
    // Example: with a limit of 4096, 5000 x 300 fails with "framebuffer size 5000 x 300 exceeds
    // 4096"; a limit of 0 skips the check.
    if (limit > 0 && (width > limit || height > limit))
        return fail(QStringLiteral("framebuffer size %1 x %2 exceeds %3").arg(width).arg(height).arg(limit));
    // A framebuffer this object already has is deleted first, so a second call with a new size
    // replaces it.
    deleteFramebuffer();
    s.genFramebuffers(1, &m_framebuffer);
    // The framebuffer stays bound on return, so drawing that follows lands in it.
    s.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    s.genRenderbuffers(1, &m_renderbuffer);
    s.bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffer);
    s.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    s.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_renderbuffer);
    const GLenum status = s.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    m_width = width;
    m_height = height;
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        return fail(QStringLiteral("Failed to make complete framebuffer object %1").arg(status, 0, 16));
    return true;
}

void GlesOffscreen::deleteFramebuffer()
{
    DisplayState &s = state();
    // Zero is never a generated name, so it means none; resetting to 0 makes a second call do
    // nothing and hasFramebuffer() false.
    if (m_framebuffer) {
        s.deleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
    if (m_renderbuffer) {
        s.deleteRenderbuffers(1, &m_renderbuffer);
        m_renderbuffer = 0;
    }
}

void GlesOffscreen::bindFramebuffer()
{
    DisplayState &s = state();
    // Rebinds both names in case other objects were bound on this context since createFramebuffer.
    s.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    s.bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffer);
}

bool GlesOffscreen::hasGlExtension(const char *name)
{
    // Without a current context glGetString yields null and the answer is false.
    return hasExtension(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)), name);
}

bool GlesOffscreen::supportsBgra()
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // On a little-endian machine Format_ARGB32_Premultiplied lies in memory as B, G, R, A,
    // matching GL_BGRA_EXT; one extension covers upload and the other read-back.
    return hasGlExtension("GL_EXT_texture_format_BGRA8888") && hasGlExtension("GL_EXT_read_format_bgra");
#else
    return false;
#endif
}

QImage GlesOffscreen::readPixels()
{
    if (!m_framebuffer || m_width <= 0 || m_height <= 0)
        return {};
    bindFramebuffer();
    const bool bgra = supportsBgra();
    QImage frame(m_width, m_height, bgra ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    if (frame.isNull())
        return {};
    // Rows of w * 4 bytes (the image's own stride) arrive bottom row first, straight into the
    // image, which is then turned over in place.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Errors left by earlier calls must not be taken for a failed read.
    takeGlErrors();
    // Reading straight into frame.bits() works because 32-bit rows are width * 4 bytes, a multiple
    // of the pack alignment 4, so GL adds no padding; width 3 gives 12-byte rows on both sides.
    glReadPixels(0, 0, m_width, m_height, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    if (glGetError() != GL_NO_ERROR)
        return {};
    // glReadPixels starts at the bottom-left, so GL's first row lands in the image's top row and
    // the image is flipped vertically.
    frame = std::move(frame).mirrored(false, true);
    // RGBA-ordered data is converted to the engine's ARGB32 premultiplied format; the BGRA path
    // needs no conversion.
    return bgra ? frame : std::move(frame).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool GlesOffscreen::isFramebufferComplete()
{
    if (!m_framebuffer)
        return false;
    bindFramebuffer();
    return state().checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
}

QList<unsigned> GlesOffscreen::takeGlErrors()
{
    QList<unsigned> errors;
    // Bounded: a lost context may report an error on every call.
    for (int i = 0; i < 8; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        errors.append(e);
    }
    return errors;
}

QString GlesOffscreen::displayKind()
{
    // Reads the shared state, so calling it runs the one-time display set-up if nothing did
    // before.
    return state().kind;
}

} // namespace velm
