#!/usr/bin/env python3
"""Reports the include cycles between the units of world/.

A unit is a header and its source file (world/pods/pod.h and world/pods/pod.cpp are
the unit pods/pod). Unit A leans on unit B when a file of A includes a file of B. The
strongly connected components of that graph with more than one unit are the cycles:
each is printed, and the run fails when one of them holds a unit outside physics/
(the physics world and its collision objects know each other by design).

    world_include_cycles.py [ROOT]     ROOT defaults to the checkout this script is in
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
ALLOWED_PART = "physics"


def unit_of(path):
    """The unit ("pods/pod") of a path under world/, or None for any other path."""
    if not path.startswith("world/"):
        return None
    base, ext = os.path.splitext(path[len("world/"):])
    return base if ext in (".h", ".cpp", ".hpp") else None


def include_graph(root):
    """Every world unit and the units it includes, itself left out."""
    graph = {}
    for folder, dirs, files in os.walk(os.path.join(root, "world")):
        dirs.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            unit = unit_of(path)
            if unit is None:
                continue
            edges = graph.setdefault(unit, set())
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                # A name beside the including file before one from the root.
                beside = os.path.normpath(os.path.join(os.path.dirname(path), included))
                target = beside if os.path.exists(os.path.join(root, beside)) else included
                other = unit_of(target.replace(os.sep, "/"))
                if other is not None and other != unit:
                    edges.add(other)
    for edges in list(graph.values()):
        for other in edges:
            graph.setdefault(other, set())
    return graph


def components(graph):
    """The strongly connected components of the graph (Tarjan, without recursion)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    found = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                found.append(sorted(component))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    if not os.path.isdir(os.path.join(root, "world")):
        print(f"no world/ folder under {root}")
        return 2
    graph = include_graph(root)
    cycles = [c for c in components(graph) if len(c) > 1]
    bad = 0
    for cycle in sorted(cycles):
        allowed = all(unit.split("/")[0] == ALLOWED_PART for unit in cycle)
        if not allowed:
            bad += 1
        print(("allowed cycle: " if allowed else "include cycle: ") + " ".join(cycle))
    if bad:
        print(f"{bad} include cycle(s) between world units outside {ALLOWED_PART}/")
        return 1
    print(f"no include cycle between the {len(graph)} world units outside {ALLOWED_PART}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
