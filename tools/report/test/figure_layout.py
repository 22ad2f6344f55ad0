"""Where the texts of a drawn figure lie: its title, the axes' titles, axis labels and tick
labels, each as the renderer places it, and which of them overprint another."""
import itertools


def _in_view(axis, tick):
    low, high = sorted(axis.get_view_interval())
    span = (high - low) or 1.0
    return low - 1e-9 * span <= tick.get_loc() <= high + 1e-9 * span


def texts(fig):
    """(what, Text) of every visible, non-empty text the overlap check covers."""
    found = []
    if fig._suptitle is not None:
        found.append(("figure title", fig._suptitle))
    for n, ax in enumerate(fig.axes):
        for side, title in (("left", ax._left_title), ("centre", ax.title),
                            ("right", ax._right_title)):
            found.append((f"axes {n} {side} title", title))
        for name, axis in (("x", ax.xaxis), ("y", ax.yaxis)):
            found.append((f"axes {n} {name} label", axis.label))
            for tick in axis.get_major_ticks():
                if not _in_view(axis, tick):
                    continue
                for label in (tick.label1, tick.label2):
                    found.append((f"axes {n} {name} tick {label.get_text()!r}", label))
    return [(what, t) for what, t in found if t.get_visible() and t.get_text().strip()]


def overlaps(fig):
    """Pairs of texts whose boxes overlap once the figure is drawn, as (what, what)."""
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    boxes = [(what, t.get_window_extent(renderer)) for what, t in texts(fig)]
    return [(a, b) for (a, box_a), (b, box_b) in itertools.combinations(boxes, 2)
            if box_a.overlaps(box_b) and box_a.width > 0 and box_b.width > 0]
