#include "PlatformFaceDetector.h"

#include "InstallLayout.h"
#include "faces/FaceModule.h"

#include <QFile>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <mutex>
#include <thread>

namespace velm {

const char *const PlatformFaceDetector::kDefaultModelPath = VELM_FACE_MODEL_FILE;

namespace {

std::mutex g_mutex;
// The installed model beside the installed bundle, else the one the build converted.
QString g_modelPath = InstallLayout::resolve(QStringLiteral("share/quandel/faces.velmmodel"),
                                             QString::fromLatin1(PlatformFaceDetector::kDefaultModelPath));

struct LoadedModule {
    FaceModule *module = nullptr;
    QString error;
};

LoadedModule openModule()
{
    LoadedModule loaded;
    // The AVX2 build where the processor runs it: the face scan is most of a detection's time.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const QByteArray path = QFile::encodeName(
        InstallLayout::resolve(QStringLiteral("lib/quandel/libvelm_faces.so"), QStringLiteral(VELM_FACE_MODULE)));
    const QByteArray avx2Path = QFile::encodeName(
        InstallLayout::resolve(QStringLiteral("lib/quandel/libvelm_faces_avx2.so"), QStringLiteral(VELM_FACE_MODULE_AVX2)));
    void *handle = avx2 ? ::dlopen(avx2Path.constData(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle)
        handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loaded.error = QStringLiteral("face detection module unavailable: %1").arg(QString::fromLocal8Bit(::dlerror()));
        return loaded;
    }
    using Entry = FaceModule *(*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, VELM_FACE_MODULE_SYMBOL));
    if (!entry) {
        loaded.error = QStringLiteral("face detection module %1 has no entry point").arg(QString::fromLocal8Bit(path));
        return loaded;
    }
    // Never closed: detectors and the model loads it started live until the process ends.
    loaded.module = entry();
    return loaded;
}

std::shared_future<LoadedModule> moduleFuture();

// A process that exits while the module opens or a model loads would run the libraries' and
// the module's finalisers under the loading thread: the exit waits for both first (a few tens
// of milliseconds at most), and no load starts after it.
void finishLoadsAtExit()
{
    const LoadedModule &loaded = moduleFuture().get();
    if (loaded.module)
        loaded.module->finishLoads();
}

// Opened once, on a background thread, the first time anything asks for it.
std::shared_future<LoadedModule> moduleFuture()
{
    // Never destroyed: the exit handler and threads still loading use it to the end.
    static const auto *future = [] {
        auto *opening = new std::shared_future<LoadedModule>(std::async(std::launch::async, openModule).share());
        std::atexit(finishLoadsAtExit);
        return opening;
    }();
    return *future;
}

} // namespace

std::unique_ptr<PlatformFaceDetector> PlatformFaceDetector::create(QString *error)
{
    const LoadedModule &loaded = moduleFuture().get();
    if (!loaded.module) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return loaded.module->create(modelPath(), error);
}

void PlatformFaceDetector::preload()
{
    const QString path = modelPath();
    // The model starts loading as soon as the module is open, still off the calling thread.
    std::thread([path] {
        const LoadedModule &loaded = moduleFuture().get();
        if (loaded.module)
            loaded.module->preload(path);
    }).detach();
}

QString PlatformFaceDetector::modelPath()
{
    std::lock_guard lock(g_mutex);
    return g_modelPath;
}

void PlatformFaceDetector::setModelPath(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_modelPath = path;
}

} // namespace velm
