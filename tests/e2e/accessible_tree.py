#!/usr/bin/python3
# Prints the accessible tree of one application on the desktop's
# accessibility bus, as a screen reader reads it: one object a line,
#   depth TAB role TAB name TAB description TAB x,y,width,height TAB labels
# where labels are the names of the objects it is labelled by, joined by "|".
# Prints nothing when the application is not (yet) on the bus.
import sys

import pyatspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(accessible, depth, out):
    try:
        role = accessible.getRoleName()
        name = accessible.name
        description = accessible.description
    except Exception:
        return
    extents = ""
    try:
        e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        extents = "%d,%d,%d,%d" % (e.x, e.y, e.width, e.height)
    except NotImplementedError:
        pass
    labels = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [clean(relation.getTarget(i).name) for i in range(relation.getNTargets())]
    out.append("\t".join([str(depth), role, clean(name), clean(description), extents,
                          "|".join(labels)]))
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    out = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == sys.argv[1]:
            walk(app, 0, out)
            break
    print("\n".join(out))


main()
