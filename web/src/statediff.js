// What changed between two "state" messages. Every state replaces the page's view whole; the
// difference only decides what must be redrawn, and whether something the user is in the middle
// of (a drag, an edit in the inspector, an open remove confirmation) still refers to the window
// it was started on. States are in the shape of protocol.normalizeState.

const DISPLAY_FIELDS = [
  'type', 'color', 'name', 'left', 'top', 'width', 'height', 'border', 'screenOnly', 'sdPage',
  'sdPageName',
];

function sameList(a, b, fields) {
  return a.length === b.length && a.every((x, i) => fields.every((f) => x[f] === b[i][f]));
}

/**
 * The parts of the page a new state touches: a Set of 'header' (path, dirty, version),
 * 'options' (runtime options), 'networkTargets', 'monitors', 'displays', 'selection'.
 * With no previous state, everything.
 */
export function changedParts(prev, next) {
  const all = ['header', 'options', 'networkTargets', 'monitors', 'displays', 'selection'];
  if (!prev) return new Set(all);
  const parts = new Set();
  if (prev.configPath !== next.configPath || prev.dirty !== next.dirty ||
      prev.appVersion !== next.appVersion) {
    parts.add('header');
  }
  if (prev.port !== next.port || prev.allowPositionTuning !== next.allowPositionTuning ||
      prev.noStartupTexts !== next.noStartupTexts) {
    parts.add('options');
  }
  if (!sameList(prev.networkTargets, next.networkTargets, ['interfaceName', 'address', 'broadcast'])) {
    parts.add('networkTargets');
  }
  if (!sameList(prev.monitors, next.monitors, ['id', 'x', 'y', 'width', 'height'])) {
    parts.add('monitors');
  }
  if (!sameList(prev.displays, next.displays, ['id', ...DISPLAY_FIELDS])) parts.add('displays');
  if (prev.selectedIndex !== next.selectedIndex) parts.add('selection');
  return parts;
}

/**
 * Whether the window at `id` in `next` is still the one the user picked in `prev`. Ids are
 * positions, so a window removed elsewhere moves the others; a list of another length or
 * another screen type at that position means the id now names a different window.
 */
export function sameWindowAt(prev, next, id) {
  if (!prev || !next || id < 0) return false;
  const a = prev.displays[id];
  const b = next.displays[id];
  return !!a && !!b && prev.displays.length === next.displays.length && a.type === b.type;
}
