// Turns the nested objects of a read document that carry "__typeid" into
// objects of the named classes.
#pragma once

namespace QEL {

class Archive;
class Attributes;

// Depth first: children are resolved before their parent, so a typed
// object's load sees the objects already made inside it. Nested Attributes
// entries and the Attributes entries of queues are replaced in place by the
// object, or by an empty object value when the class cannot be made from a
// document. Entries without "__typeid" stay Attributes; node itself is never
// replaced.
//
// Only value classes are made: registered under that name (the persistent
// name when the class has one), on the allow list of classes documents may
// name (MetaClass::markDocumentValue), with a create function, and whose new
// instance accepts the stored values in its load. Any other name is skipped
// with a warning.
void resolveTypedObjects(Attributes& node, Archive& archive);

}  // namespace QEL
