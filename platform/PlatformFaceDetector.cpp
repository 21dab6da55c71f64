#include "PlatformFaceDetector.h"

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
QString g_modelPath = QString::fromLatin1(PlatformFaceDetector::kDefaultModelPath);

struct LoadedModule {
    FaceModule *module = nullptr;
    QString error;
};

LoadedModule openModule()
{
    LoadedModule loaded;
    // dlib's detector and shape predictor do no matrix work large enough for BLAS threads;
    // without this the BLAS library starts one spinning thread per core when it is mapped.
    ::setenv("OPENBLAS_NUM_THREADS", "1", 0);
    // The AVX2 build where the processor runs it: the face scan is most of a detection's time.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const QByteArray path = QFile::encodeName(QStringLiteral(VELM_FACE_MODULE));
    const QByteArray avx2Path = QFile::encodeName(QStringLiteral(VELM_FACE_MODULE_AVX2));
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

// Opened once, on a background thread (mapping and relocating dlib and its libraries takes a
// while), the first time anything asks for it.
std::shared_future<LoadedModule> moduleFuture()
{
    static std::shared_future<LoadedModule> future = std::async(std::launch::async, openModule).share();
    return future;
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
