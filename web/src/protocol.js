// Messages the page sends, and the few checks it makes on what it receives. No DOM here.
//
// The program refuses fractions and ignores malformed commands without an answer, so every
// builder insists on whole numbers: a bad value is a bug in the page and throws instead of being
// sent into silence.

const TOKEN_TEXT = /^[0-9a-f]{32}$/;

function wholeNumber(name, value) {
  if (!Number.isInteger(value)) {
    throw new RangeError(`${name} must be a whole number, got ${JSON.stringify(value)}`);
  }
  return value;
}

function text(name, value) {
  if (typeof value !== 'string') throw new TypeError(`${name} must be a string`);
  return value;
}

export const RUNTIME_OPTIONS = Object.freeze(['allowPositionTuning', 'noStartupTexts', 'port']);
export const UDP_PORT_MIN = 1;
export const UDP_PORT_MAX = 65535;

export function hello() {
  return { type: 'hello' };
}

export function ping() {
  return { type: 'ping' };
}

/** A negative id clears the selection. */
export function select(id) {
  return { type: 'select', id: wholeNumber('id', id) };
}

/** rect: {left, top, width, height} in desktop pixels. */
export function geometry(id, rect) {
  return {
    type: 'geometry',
    id: wholeNumber('id', id),
    left: wholeNumber('left', rect.left),
    top: wholeNumber('top', rect.top),
    width: wholeNumber('width', rect.width),
    height: wholeNumber('height', rect.height),
  };
}

/**
 * type: an entry of the "types" message. "sdPage" and "screenOnly" go along only for the types
 * that offer them, so the message says exactly what the user could choose.
 */
export function add(type, choices = {}) {
  const message = { type: 'add', displayType: wholeNumber('displayType', type.index) };
  if (type.supportsSdPage && choices.sdPage !== undefined && choices.sdPage !== null) {
    message.sdPage = wholeNumber('sdPage', choices.sdPage);
  }
  if (type.screenOnlyAvailable) message.screenOnly = choices.screenOnly === true;
  return message;
}

export function remove(id) {
  return { type: 'remove', id: wholeNumber('id', id) };
}

export function key(name, modifiers = {}) {
  return {
    type: 'key',
    key: text('key', name),
    ctrl: modifiers.ctrl === true,
    shift: modifiers.shift === true,
    alt: modifiers.alt === true,
  };
}

const PATH_ACTIONS = new Set(['load', 'saveAs', 'quitSaveAs', 'openRecent']);
const PLAIN_ACTIONS = new Set(['new', 'save', 'quitNow', 'quitSave']);

/** File and quit actions. extra: {path} for the path actions, {template} for newFromTemplate. */
export function action(name, extra = {}) {
  if (PLAIN_ACTIONS.has(name)) return { type: 'action', action: name };
  if (PATH_ACTIONS.has(name)) {
    const path = text('path', extra.path);
    if (path.trim() === '') throw new RangeError(`${name} needs a path`);
    return { type: 'action', action: name, path };
  }
  if (name === 'newFromTemplate') {
    return { type: 'action', action: name, template: text('template', extra.template) };
  }
  throw new RangeError(`unknown action ${JSON.stringify(name)}`);
}

export function setRuntimeOption(option, value) {
  if (!RUNTIME_OPTIONS.includes(option)) throw new RangeError(`unknown runtime option ${option}`);
  if (option === 'port') {
    if (!isValidUdpPort(value)) throw new RangeError(`UDP port out of range: ${value}`);
  } else if (typeof value !== 'boolean') {
    throw new TypeError(`${option} takes true or false`);
  }
  return { type: 'action', action: 'setRuntimeOption', option, value };
}

export function fsList(path) {
  return { type: 'fsList', path: text('path', path ?? '') };
}

export function isValidUdpPort(value) {
  return Number.isInteger(value) && value >= UDP_PORT_MIN && value <= UDP_PORT_MAX;
}

/**
 * The number typed into a field, or null unless it is a plain whole number (optional sign,
 * digits, surrounding blanks). "12.5", "1e3", "0x10" and "" are all null.
 */
export function parseWholeNumber(textValue) {
  if (typeof textValue !== 'string') return null;
  const trimmed = textValue.trim();
  if (!/^[+-]?\d{1,9}$/.test(trimmed)) return null;
  return Number.parseInt(trimmed, 10);
}

/**
 * The connection block of the page as the program served it: {port, token}. Throws with a
 * readable text when the block still holds the build's placeholders or is otherwise unusable,
 * for instance when the file was opened from disk instead of from the program.
 */
export function readConnectionConfig(jsonText) {
  let block;
  try {
    block = JSON.parse(jsonText);
  } catch {
    throw new Error('The page has no connection settings');
  }
  const port = Number(block?.port);
  const token = block?.token;
  if (!Number.isInteger(port) || port < 1 || port > 65535 || typeof token !== 'string' ||
      !TOKEN_TEXT.test(token)) {
    throw new Error('Open this page from the running program (its address is in the log)');
  }
  return { port, token };
}

/**
 * WebSocket address on the host the page came from. location: {protocol, hostname}. The
 * browser sends an Origin of the page's host and port; the program compares it with the Host
 * of this request, so the host part is taken unchanged from the page's own address.
 */
export function webSocketUrl(location, port, token) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  let host = location.hostname || 'localhost';
  if (host.includes(':') && !host.startsWith('[')) host = `[${host}]`;
  return `${scheme}//${host}:${port}/ws?token=${token}`;
}

const INCOMING = new Set(['state', 'types', 'fileList', 'pong', 'quit']);

/** The "type" of a message the page understands, or null. */
export function incomingKind(message) {
  return message && typeof message.type === 'string' && INCOMING.has(message.type)
    ? message.type
    : null;
}

const array = (value) => (Array.isArray(value) ? value : []);
const int = (value, fallback = 0) => (Number.isInteger(value) ? value : fallback);
const str = (value) => (typeof value === 'string' ? value : '');
const bool = (value) => value === true;

/**
 * A "state" message in the shape the page draws from: every member present with its kind,
 * so one odd value cannot stop the whole page from drawing.
 */
export function normalizeState(message) {
  const displays = array(message.displays).map((d, position) => ({
    id: int(d?.id, position),
    type: int(d?.type, -1),
    color: /^#[0-9A-Fa-f]{6}$/.test(d?.color) ? d.color : '#000000',
    name: str(d?.name),
    left: int(d?.left),
    top: int(d?.top),
    width: int(d?.width),
    height: int(d?.height),
    border: int(d?.border),
    screenOnly: bool(d?.screenOnly),
    sdPage: Number.isInteger(d?.sdPage) ? d.sdPage : null,
    sdPageName: str(d?.sdPageName),
  }));
  const selectedIndex = int(message.selectedIndex, -1);
  return {
    appVersion: str(message.appVersion),
    port: int(message.port),
    configPath: str(message.configPath),
    dirty: bool(message.dirty),
    selectedIndex: selectedIndex >= 0 && selectedIndex < displays.length ? selectedIndex : -1,
    allowPositionTuning: bool(message.allowPositionTuning),
    noStartupTexts: bool(message.noStartupTexts),
    networkTargets: array(message.networkTargets).map((t) => ({
      interfaceName: str(t?.interfaceName),
      address: str(t?.address),
      broadcast: str(t?.broadcast),
    })),
    monitors: array(message.monitors).map((m) => ({
      id: int(m?.id),
      x: int(m?.x),
      y: int(m?.y),
      width: int(m?.width),
      height: int(m?.height),
    })),
    displays,
  };
}

/** A "types" message in the shape the menus are built from. */
export function normalizeTypes(message) {
  return {
    types: array(message.types).map((t) => ({
      index: int(t?.index, -1),
      name: str(t?.name),
      disabled: bool(t?.disabled),
      supportsSdPage: bool(t?.supportsSdPage),
      screenOnlyAvailable: bool(t?.screenOnlyAvailable),
      multipleInstancesAllowed: bool(t?.multipleInstancesAllowed),
    })),
    sdPages: array(message.sdPages).map((p) => ({ index: int(p?.index), name: str(p?.name) })),
    templates: array(message.templates).map((t) => ({
      name: str(t?.name),
      description: str(t?.description),
    })),
    recentFiles: array(message.recentFiles).map((f) => ({ path: str(f?.path), exists: bool(f?.exists) })),
  };
}

/** A "fileList" reply: directories first, then files, each by name without regard to case. */
export function normalizeFileList(message) {
  const entries = array(message.entries)
    .map((e) => ({ name: str(e?.name), path: str(e?.path), directory: bool(e?.directory) }))
    .filter((e) => e.name !== '' && e.path !== '');
  entries.sort((a, b) => {
    if (a.directory !== b.directory) return a.directory ? -1 : 1;
    const byName = a.name.localeCompare(b.name, undefined, { sensitivity: 'base', numeric: true });
    return byName !== 0 ? byName : a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
  });
  return { cwd: str(message.cwd), parent: str(message.parent), entries };
}
