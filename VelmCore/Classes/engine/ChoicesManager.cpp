/*
 * Holds the single process-wide PhotoState and clears it between photos. reset clears the
 * per-photo fields and calls resetMarkers for the nine facial markers. It also removes the
 * previous full-resolution file through TemporaryFolder before forgetting its path.
 */
#include "ChoicesManager.h"

#include "TemporaryFolder.h"

namespace velm {

ChoicesManager &ChoicesManager::sharedManager()
{
    // Never destroyed: workers that outlive main() must not find it gone.
    static ChoicesManager *instance = new ChoicesManager;
    return *instance;
}

void ChoicesManager::resetMarkers()
{
    m_state.eyeLPos = QPointF();
    m_state.eyeRPos = QPointF();
    m_state.chinPos = QPointF();
    m_state.mouthPos = QPointF();
    m_state.eyebrowLPos = QPointF();
    m_state.eyebrowRPos = QPointF();
    m_state.earLPos = QPointF();
    m_state.earRPos = QPointF();
    m_state.nosePos = QPointF();
}

void ChoicesManager::reset()
{
    m_state.originalImage = Image();
    m_state.oldImage = Image();
    m_state.maskImage = Image();
    m_state.photoRect = QRectF();
    m_state.filterId = 0;
    resetMarkers();
    m_state.noFaceDetected = false;
    m_state.frontPhoto = QString();
    m_state.backPhoto = QString();
    m_state.step = 0;
    m_state.isImageBank = false;
    m_state.photoName = QString();
    m_state.effectVersion = QString();
    m_state.effectVersion2 = QString();
    // The previous photo is done with: its full-resolution copy goes too.
    if (!m_state.originalPhotoPath.isEmpty())
        TemporaryFolder::removeFile(m_state.originalPhotoPath);
    // The path is cleared only after the file is removed; clearing it first would lose the path
    // and leave the file on disk.
    m_state.originalPhotoPath = QString();
}

} // namespace velm
