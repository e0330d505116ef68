// The document model: the component tree of a read file and the node trees
// of its prototypes. Abstract: each backend derives its own kinds.
#pragma once

#include <cstdint>

#include "datakit/Dtk_Base.h"
#include "datakit/Dtk_Info.h"
#include "datakit/Dtk_Mesh.h"
#include "datakit/Dtk_Topology.h"

class Dtk_Node;
typedef Dtk_SmartPtr<Dtk_Node> Dtk_NodePtr;

class Dtk_Node : public Dtk_Object {
public:
    enum NodeType { NullType = 0, BodyType = 1, MeshType = 2, AnnotationSetType = 3, VirtualType = 4 };

    virtual Dtk_InfoPtr GetInfos() const = 0;  // may be null
    virtual NodeType GetNodeType() const = 0;
    virtual uint32_t GetNumChildren() const = 0;
    virtual Dtk_NodePtr GetChild(uint32_t i) const = 0;
    virtual Dtk_BodyPtr GetDtk_BodyPtr() const = 0;  // null unless a body node with a body
    virtual Dtk_meshPtr GetDtk_MeshPtr() const = 0;  // null unless a mesh node with a mesh
};

class Dtk_Component;
typedef Dtk_SmartPtr<Dtk_Component> Dtk_ComponentPtr;

class Dtk_Component : public Dtk_Object {
public:
    enum ComponentTypeEnum {
        InstanceComponentType = 0,
        PrototypeComponentType = 1,
        CatalogComponentType = 2,
        VirtualComponentType = 3,
    };

    virtual Dtk_InfoPtr GetInfos() const = 0;  // may be null
    virtual ComponentTypeEnum ComponentType() const = 0;
    virtual uint32_t GetNumChildren() const = 0;
    virtual Dtk_ComponentPtr GetChild(uint32_t i) const = 0;  // an instance's child 0 is its prototype
    // Placement of an instance (identity for other kinds).
    virtual Dtk_transfo TransformationMatrix() const = 0;

    // Assembly test: the integer under "FileType" of the component (of an
    // instance: of its prototype) is 1; without that entry, the component
    // (of an instance: its prototype) has children.
    bool IsAssembly() const;
};

class Dtk_MainDoc : public Dtk_Object {
public:
    virtual Dtk_ComponentPtr RootComponent() const = 0;
};
typedef Dtk_SmartPtr<Dtk_MainDoc> Dtk_MainDocPtr;
