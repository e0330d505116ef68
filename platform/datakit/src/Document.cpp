/*
 * Decides whether a component is an assembly: an instance is judged by its first child, and a
 * FileType entry outranks the child count.
 */
#include "datakit/Dtk_Document.h"

bool Dtk_Component::IsAssembly() const {
    const Dtk_Component* subject = this;
    Dtk_ComponentPtr prototype;
    if (ComponentType() == InstanceComponentType && GetNumChildren() > 0) {
        prototype = GetChild(0);
        if (prototype) subject = prototype.get();
    }
    Dtk_InfoPtr info = subject->GetInfos();
    int fileType = 0;
    if (info && info->FindInt("FileType", fileType)) return fileType == 1;
    return subject->GetNumChildren() > 0;
}
