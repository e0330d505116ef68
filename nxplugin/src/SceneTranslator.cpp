#include "SceneTranslator.h"

SceneTranslator::SceneTranslator(ChangeLog& changes, float meterScale,
                                 NXOpen::UserDefinedObjects::UserDefinedObject* updateObject, NXOpen::UI* ui)
    : historyCounts(&changes.historyCounts),
      manualSelection(&changes.manualSelection),
      modifiedNames(&changes.modifiedNames),
      blankedStates(&changes.blankedStates),
      mode(ExportRender),
      includeSubComponents(false),
      includeNurbs(true),
      separateMaterials(true),
      singlePart(false),
      rendererHadScene(false),
      wrapper(nullptr),
      workPart(nullptr),
      lengthFactor(meterScale / 1000.0f),
      updateObject(updateObject),
      ui(ui) {}

// Members go in reverse order: textureIndices, then indices, uvs, normals,
// vertices; the containers, wrapper, parts and UI belong to others.
SceneTranslator::~SceneTranslator() = default;
