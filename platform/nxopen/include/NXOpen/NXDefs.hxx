// Common declarations of the NX Open replacement.
#pragma once

namespace nxsim {
namespace detail {
struct Backdoor;
}
}  // namespace nxsim

// The in-memory session builds and changes NX objects through this door; the
// plug-in sees only the public operations.
#define NXOPEN_SIM_ACCESS friend struct ::nxsim::detail::Backdoor;

namespace NXOpen {
typedef unsigned int Tag;
class NXString;
class NXException;
class TaggedObject;
class INXObject;
class NXObject;
class DisplayableObject;
class BasePart;
class Part;
class PartCollection;
class Session;
class ListingWindow;
class PvtransManager;
class Builder;
class JtCreator;
class ListCreator;
class ListCreatorList;
class UI;
class NXMessageBox;
namespace Assemblies {
class ComponentAssembly;
class Component;
}  // namespace Assemblies
namespace UserDefinedObjects {
class UserDefinedClass;
class UserDefinedClassManager;
class UserDefinedObject;
class UserDefinedObjectManager;
class UserDefinedEvent;
class UserDefinedDisplayEvent;
class UserDefinedLinkEvent;
}  // namespace UserDefinedObjects
namespace MenuBar {
class MenuBarManager;
class MenuButtonEvent;
}  // namespace MenuBar
namespace BlockStyler {
class BlockDialog;
class UIBlock;
class CompositeBlock;
class DoubleBlock;
class Toggle;
class Enumeration;
class SelectPartFromList;
class FileSelection;
class Button;
class Group;
}  // namespace BlockStyler
}  // namespace NXOpen
