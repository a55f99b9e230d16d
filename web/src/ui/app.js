// The page's controls: header, toolbar with its menus, table, inspector and dialogs. The page
// keeps no document of its own: every "state" and "types" message is drawn as it comes, and
// every user action becomes a message to the program.

import * as msg from '../protocol.js';
import { isFormField, keyMessageFor, shortcutFor } from '../keys.js';
import { changedParts, sameWindowAt } from '../statediff.js';
import { MIN_SIZE } from '../topology.js';
import { Status } from '../connection.js';
import { baseName } from '../paths.js';
import { byId, el, fill, swatch } from './dom.js';
import { FileDialog } from './filedialog.js';
import { TopologyCanvas } from './canvas.js';

const GEOMETRY_FIELDS = ['left', 'top', 'width', 'height'];

export class App {
  /** send(message) -> Promise<bool>: the connection's send. */
  constructor(send) {
    this.sendMessage = send;
    this.state = null;
    this.types = null;
    this.status = { status: Status.CONNECTING, everOpened: false, lost: false, attempt: 0 };
    this.openMenu = null;
    this.chosenType = null;
    this.removeTarget = null;
    this.inspectorTarget = null;
    this.pendingDiscard = null;
    this.closed = false;

    this.fileDialog = new FileDialog(this);
    this.canvas = new TopologyCanvas(byId('topology'), byId('topologyReadout'), {
      onSelect: (id) => this.send(msg.select(id)),
      onGeometry: (id, rect) => this.send(msg.geometry(id, rect)),
      canEdit: () => this.canEdit(),
    });

    this.#wireMenus();
    this.#wireFileMenu();
    this.#wireAddMenu();
    this.#wireRemove();
    this.#wireRuntimeOptions();
    this.#wireTable();
    this.#wireInspector();
    this.#wireDialogs();
    this.#wireKeyboard();
    this.#renderStatus();
  }

  send(message) {
    if (!this.canEdit()) return Promise.resolve(false);
    return this.sendMessage(message);
  }

  canEdit() {
    return this.status.status === Status.OPEN && this.state !== null && !this.closed;
  }

  // ---- incoming ----

  onMessage(message) {
    switch (msg.incomingKind(message)) {
      case 'state':
        this.#applyState(msg.normalizeState(message));
        break;
      case 'types':
        this.types = msg.normalizeTypes(message);
        this.#renderTypes();
        break;
      case 'fileList':
        this.fileDialog.showListing(message);
        break;
      case 'quit':
        this.#showClosingScreen(message.showReconnect === true);
        break;
      default:
        // "pong" only tells that the program is there; the connection has noted it.
        break;
    }
  }

  onStatus(status) {
    this.status = status;
    this.#renderStatus();
  }

  /** Set by main.js: what "Reconnect" on the closing screen does. */
  onReconnect = () => {};

  #applyState(next) {
    const previous = this.state;
    const parts = changedParts(previous, next);
    this.state = next;
    if (parts.has('header')) this.#renderHeader();
    if (parts.has('options')) this.#renderOptions();
    if (parts.has('networkTargets')) this.#renderNetworkTargets();
    if (parts.has('displays') || parts.has('selection')) {
      this.#renderTable();
      this.#renderInspector(previous);
    }
    if (this.removeTarget !== null &&
        (next.selectedIndex !== this.removeTarget || !sameWindowAt(previous, next, this.removeTarget))) {
      // The confirmation named a window that is no longer the selected one.
      this.#closeMenus();
    }
    byId('removeBtn').disabled = next.selectedIndex < 0;
    this.canvas.setState(next);
    this.#renderStatus();
  }

  // ---- header and status ----

  #renderStatus() {
    const line = byId('statusLine');
    const { status, everOpened, lost } = this.status;
    let text;
    if (this.closed) text = 'Closed';
    else if (status === Status.OPEN) text = this.state ? 'Connected' : 'Connected, waiting for the layout\u2026';
    else if (status === Status.CONNECTING) text = everOpened ? 'Reconnecting\u2026' : 'Connecting...';
    else if (status === Status.DOWN) {
      text = everOpened
        ? 'Connection lost \u2013 trying again\u2026'
        : 'Cannot reach the program \u2013 trying again\u2026';
    } else text = 'Closed';
    line.textContent = text;
    line.dataset.status = this.closed ? 'closed' : status;
    document.body.classList.toggle('orv-offline', !this.closed && !this.canEdit());
    byId('connectionLostBackdrop').hidden = !(lost && !this.closed && status !== Status.OPEN);
  }

  #renderHeader() {
    const { configPath, dirty, appVersion } = this.state;
    const path = byId('pathBadge');
    path.textContent = configPath === '' ? '(unsaved)' : configPath;
    path.title = configPath === '' ? 'Not saved to a file yet' : configPath;
    byId('dirtyBadge').hidden = !dirty;
    byId('versionBadge').textContent = appVersion;
  }

  // ---- menus ----

  #wireMenus() {
    const menus = { file: ['fileBtn', 'fileMenu'], add: ['addBtn', 'addMenu'], remove: ['removeBtn', 'removeConfirmMenu'] };
    this.menus = menus;
    for (const [name, [buttonId]] of Object.entries(menus)) {
      byId(buttonId).addEventListener('click', () => {
        if (this.openMenu === name) this.#closeMenus();
        else this.#openMenuNamed(name);
      });
    }
    document.addEventListener('pointerdown', (e) => {
      if (this.openMenu) {
        const [buttonId, menuId] = menus[this.openMenu];
        if (!byId(menuId).contains(e.target) && !byId(buttonId).contains(e.target)) this.#closeMenus();
      }
      const wrap = byId('runtimePortWrap');
      if (!wrap.contains(e.target)) this.#setPopover(false);
    });
  }

  #openMenuNamed(name) {
    this.#closeMenus();
    const [buttonId, menuId] = this.menus[name];
    if (name === 'add') this.#resetAddChoice();
    // The recent files change on every save and their existence with the file system; the
    // program sends "types" only after loads, so the menu asks for a fresh one as it opens.
    if (name === 'file') this.send(msg.hello());
    if (name === 'remove') {
      if (!this.state || this.state.selectedIndex < 0) return;
      this.removeTarget = this.state.selectedIndex;
      const d = this.state.displays[this.removeTarget];
      fill(byId('removeConfirmTarget'), swatch(d.color), ' ', el('strong', {}, d.name || '(no type)'),
        el('span', { className: 'orv-muted' }, `  #${d.id}`));
    }
    this.openMenu = name;
    byId(menuId).classList.add('show');
    byId(buttonId).setAttribute('aria-expanded', 'true');
    const first = byId(menuId).querySelector('button:not(:disabled)');
    first?.focus({ preventScroll: true });
  }

  #closeMenus() {
    if (!this.openMenu) return;
    const [buttonId, menuId] = this.menus[this.openMenu];
    byId(menuId).classList.remove('show');
    byId(buttonId).setAttribute('aria-expanded', 'false');
    this.openMenu = null;
    this.removeTarget = null;
  }

  // ---- File menu ----

  #wireFileMenu() {
    byId('fileMenu').addEventListener('click', (e) => {
      const item = e.target.closest('[data-file-action]');
      if (!item || item.disabled) return;
      this.#closeMenus();
      this.fileAction(item.dataset.fileAction, item.dataset);
    });
  }

  /** The File menu's entries; data: {template} or {path} for the generated ones. */
  fileAction(name, data = {}) {
    switch (name) {
      case 'new':
        return this.#unlessUnsaved(() => this.send(msg.action('new')));
      case 'open':
        return this.#unlessUnsaved(() => this.fileDialog.open('open'));
      case 'save':
        if (!this.state) return undefined;
        // A document that was never saved has nowhere to go yet: ask for a name.
        return this.state.configPath === '' ? this.fileDialog.open('saveAs') : this.send(msg.action('save'));
      case 'saveAs':
        return this.fileDialog.open('saveAs');
      case 'template':
        return this.#unlessUnsaved(() => this.send(msg.action('newFromTemplate', { template: data.template })));
      case 'recent':
        return this.#unlessUnsaved(() => this.send(msg.action('openRecent', { path: data.path })));
      case 'quit':
        if (!this.state?.dirty) return this.send(msg.action('quitNow'));
        byId('quitDialogBackdrop').hidden = false;
        byId('quitSaveBtn').focus();
        return undefined;
      default:
        return undefined;
    }
  }

  /** Runs `proceed` at once for a saved document, after a confirmation for one with changes. */
  #unlessUnsaved(proceed) {
    if (!this.state?.dirty) return proceed();
    this.pendingDiscard = proceed;
    byId('discardDialogBackdrop').hidden = false;
    byId('discardCancelBtn').focus();
    return undefined;
  }

  #renderTypes() {
    const { templates, recentFiles } = this.types;
    fill(byId('templateList'), templates.length === 0
      ? el('div', { className: 'orv-empty-entry' }, 'No templates')
      : templates.map((t) => el('button', {
        type: 'button',
        className: 'dropdown-item',
        role: 'menuitem',
        dataset: { fileAction: 'template', template: t.name },
        title: t.description,
      }, el('span', {}, el('span', { className: 'orv-entry-main' }, t.name),
        el('span', { className: 'orv-entry-sub' }, t.description)))));
    fill(byId('recentList'), recentFiles.length === 0
      ? el('div', { className: 'orv-empty-entry' }, 'No recent files')
      : recentFiles.map((f) => el('button', {
        type: 'button',
        className: `dropdown-item${f.exists ? '' : ' orv-missing'}`,
        role: 'menuitem',
        dataset: { fileAction: 'recent', path: f.path },
        disabled: !f.exists,
        title: f.exists ? f.path : `${f.path} (missing)`,
      }, el('span', {}, el('span', { className: 'orv-entry-main' }, baseName(f.path) || f.path),
        el('span', { className: 'orv-entry-sub' }, f.path)),
      f.exists ? null : el('span', { className: 'orv-tag' }, 'missing'))));
    this.#renderAddList();
  }

  // ---- Add menu ----

  #wireAddMenu() {
    byId('addCancelBtn').addEventListener('click', () => this.#closeMenus());
    byId('addConfirmBtn').addEventListener('click', () => {
      const type = this.#chosenTypeEntry();
      if (!type) return;
      const sdPage = Number.parseInt(byId('addSdSelect').value, 10);
      const message = msg.add(type, {
        sdPage: Number.isInteger(sdPage) ? sdPage : undefined,
        screenOnly: byId('addScreenOnlyCheckbox').checked,
      });
      this.#closeMenus();
      this.send(message);
    });
  }

  #chosenTypeEntry() {
    return this.types?.types.find((t) => t.index === this.chosenType && !t.disabled) ?? null;
  }

  #resetAddChoice() {
    this.chosenType = null;
    byId('addScreenOnlyCheckbox').checked = false;
    this.#renderAddList();
  }

  #renderAddList() {
    const types = this.types?.types ?? [];
    if (!this.#chosenTypeEntry()) this.chosenType = null;
    fill(byId('addTypeList'), types.map((t) => el('button', {
      type: 'button',
      className: `list-group-item list-group-item-action${t.index === this.chosenType ? ' active' : ''}`,
      role: 'option',
      disabled: t.disabled,
      dataset: { typeIndex: t.index },
      'aria-selected': String(t.index === this.chosenType),
      title: t.disabled ? 'Only one allowed, and the layout has it already' : t.name,
      onclick: () => {
        this.chosenType = t.index;
        this.#renderAddList();
      },
    }, el('span', {}, t.name),
    t.disabled ? el('span', { className: 'orv-type-note' }, 'in use') : null)));
    const chosen = this.#chosenTypeEntry();
    byId('addConfirmBtn').disabled = !chosen;
    byId('addSdSection').hidden = !chosen?.supportsSdPage;
    byId('addScreenOnlySection').hidden = !chosen?.screenOnlyAvailable;
    const select = byId('addSdSelect');
    const keep = select.value;
    fill(select, (this.types?.sdPages ?? []).map((p) => el('option', { value: String(p.index) }, p.name)));
    if ([...select.options].some((o) => o.value === keep)) select.value = keep;
  }

  // ---- Remove ----

  #wireRemove() {
    byId('removeCancelBtn').addEventListener('click', () => this.#closeMenus());
    byId('removeConfirmBtn').addEventListener('click', () => {
      const id = this.removeTarget;
      this.#closeMenus();
      if (id !== null && this.state?.selectedIndex === id) this.send(msg.remove(id));
    });
  }

  // ---- Runtime options ----

  #wireRuntimeOptions() {
    for (const [id, option] of [['optPositionTuning', 'allowPositionTuning'], ['optNoStartupTexts', 'noStartupTexts']]) {
      byId(id).addEventListener('change', (e) => {
        this.send(msg.setRuntimeOption(option, e.target.checked));
      });
    }
    const port = byId('optPort');
    port.addEventListener('input', () => {
      port.dataset.edited = 'true';
      port.classList.toggle('is-invalid', !msg.isValidUdpPort(msg.parseWholeNumber(port.value)));
    });
    const commitPort = () => {
      const value = msg.parseWholeNumber(port.value);
      if (!msg.isValidUdpPort(value)) {
        port.classList.add('is-invalid');
        return;
      }
      port.classList.remove('is-invalid');
      delete port.dataset.edited;
      if (this.state && value !== this.state.port) this.send(msg.setRuntimeOption('port', value));
    };
    port.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        commitPort();
      } else if (e.key === 'Escape') {
        delete port.dataset.edited;
        this.#renderOptions();
      }
    });
    port.addEventListener('change', commitPort);
    port.addEventListener('focus', () => this.#setPopover(true));
    port.addEventListener('blur', () => {
      // A value that cannot be sent is not left standing as if it applied.
      delete port.dataset.edited;
      this.#renderOptions();
      this.#setPopover(this.popoverPinned === true);
    });
    const wrap = byId('runtimePortWrap');
    wrap.addEventListener('mouseenter', () => this.#setPopover(true));
    wrap.addEventListener('mouseleave', () => {
      if (!this.popoverPinned && document.activeElement !== port) this.#setPopover(false);
    });
    byId('udpPortInfoBtn').addEventListener('click', () => {
      this.popoverPinned = !this.popoverPinned;
      this.#setPopover(this.popoverPinned);
    });
  }

  #setPopover(show) {
    if (!show) this.popoverPinned = false;
    byId('udpPortPopover').hidden = !show;
    byId('udpPortInfoBtn').setAttribute('aria-expanded', String(show));
  }

  #renderOptions() {
    if (!this.state) return;
    byId('optPositionTuning').checked = this.state.allowPositionTuning;
    byId('optNoStartupTexts').checked = this.state.noStartupTexts;
    const port = byId('optPort');
    if (!(document.activeElement === port && port.dataset.edited)) {
      port.value = String(this.state.port);
      port.classList.remove('is-invalid');
    }
  }

  #renderNetworkTargets() {
    const targets = this.state.networkTargets;
    fill(byId('networkTargetList'), targets.length === 0
      ? el('li', { className: 'orv-muted' }, 'No network interfaces found.')
      : targets.map((t) => el('li', {},
        el('span', { className: 'orv-target-name' }, t.interfaceName),
        el('span', {}, 'address ', el('code', {}, t.address)),
        el('span', {}, 'broadcast ', el('code', {}, t.broadcast)))));
  }

  // ---- Table ----

  #wireTable() {
    const rows = byId('displayRows');
    rows.addEventListener('click', (e) => {
      const row = e.target.closest('tr[data-id]');
      if (!row || !this.state) return;
      const id = Number(row.dataset.id);
      if (id !== this.state.selectedIndex) this.send(msg.select(id));
    });
    rows.addEventListener('keydown', (e) => {
      const row = e.target.closest('tr[data-id]');
      if (row && (e.key === 'Enter' || e.key === ' ')) {
        e.preventDefault();
        row.click();
      }
    });
  }

  #renderTable() {
    const { displays, selectedIndex } = this.state;
    const focusedId = document.activeElement?.closest?.('#displayRows tr')?.dataset.id;
    fill(byId('displayRows'), displays.map((d) => el('tr', {
      className: d.id === selectedIndex ? 'orv-selected table-active' : '',
      dataset: { id: d.id },
      tabIndex: 0,
      'aria-selected': String(d.id === selectedIndex),
    },
    el('td', { className: 'orv-row-id' }, String(d.id)),
    el('td', {}, el('div', { className: 'orv-row-name' }, swatch(d.color),
      el('span', {}, d.name || '(no type)'),
      d.sdPageName ? el('span', { className: 'orv-row-page' }, d.sdPageName) : null)),
    el('td', { className: 'orv-mono' }, `${d.left}, ${d.top}`),
    el('td', { className: 'orv-mono' }, `${d.width} \u00d7 ${d.height}`))));
    if (focusedId !== undefined) {
      byId('displayRows').querySelector(`tr[data-id="${Number(focusedId)}"]`)?.focus({ preventScroll: true });
    }
    byId('displayEmpty').hidden = displays.length !== 0;
    byId('displayCount').textContent = displays.length === 1 ? '1 display' : `${displays.length} displays`;
    byId('displayRows').querySelector('tr.orv-selected')?.scrollIntoView?.({ block: 'nearest' });
  }

  // ---- Inspector ----

  #inputs() {
    return {
      left: byId('inspLeft'), top: byId('inspTop'), width: byId('inspWidth'), height: byId('inspHeight'),
    };
  }

  #wireInspector() {
    const form = byId('inspectorForm');
    form.addEventListener('submit', (e) => e.preventDefault());
    for (const input of Object.values(this.#inputs())) {
      input.addEventListener('input', () => {
        input.dataset.edited = 'true';
        input.classList.toggle('is-invalid', this.#fieldValue(input) === null);
      });
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          this.#commitInspector(input);
        } else if (e.key === 'Escape') {
          e.stopPropagation();
          this.#renderInspector(this.state, true);
          input.blur();
        }
      });
      input.addEventListener('blur', () => {
        // A sent value stays until the program's answer replaces it; whatever could not be
        // applied shows the program's value again at once.
        if (!this.#commitInspector(input)) this.#renderInspector(this.state, true);
      });
    }
  }

  #fieldValue(input) {
    const value = msg.parseWholeNumber(input.value);
    if (value === null) return null;
    if ((input.dataset.field === 'width' || input.dataset.field === 'height') && value < MIN_SIZE) return null;
    return value;
  }

  #commitInspector(input) {
    const target = this.inspectorTarget;
    const state = this.state;
    if (!target || !state || state.selectedIndex !== target.id ||
        state.displays[target.id]?.type !== target.type) {
      return false;
    }
    // The fields hold the latest intent: values the program sent, edits, and values this page
    // sent a moment ago whose state has not come back yet. Building on the state instead
    // would undo an edit still on its way.
    const d = state.displays[target.id];
    const inputs = this.#inputs();
    if (this.#fieldValue(input) === null) return false;
    const rect = {};
    for (const field of GEOMETRY_FIELDS) rect[field] = this.#fieldValue(inputs[field]) ?? d[field];
    for (const other of Object.values(inputs)) delete other.dataset.edited;
    if (!GEOMETRY_FIELDS.some((f) => rect[f] !== d[f])) return false;
    this.send(msg.geometry(target.id, rect));
    return true;
  }

  /** force: overwrite fields the user is typing in as well. */
  #renderInspector(previous, force = false) {
    const state = this.state;
    const d = state && state.selectedIndex >= 0 ? state.displays[state.selectedIndex] : null;
    byId('inspectorEmpty').hidden = !!d;
    byId('inspectorForm').hidden = !d;
    if (!d) {
      this.inspectorTarget = null;
      fill(byId('inspectorName'));
      return;
    }
    const sameTarget = this.inspectorTarget && this.inspectorTarget.id === d.id &&
      this.inspectorTarget.type === d.type && sameWindowAt(previous, state, d.id);
    this.inspectorTarget = { id: d.id, type: d.type };
    fill(byId('inspectorName'), swatch(d.color), el('span', {}, d.name || '(no type)'),
      el('span', { className: 'orv-muted' }, `#${d.id}`));
    for (const [field, input] of Object.entries(this.#inputs())) {
      const typing = sameTarget && !force && input.dataset.edited && document.activeElement === input;
      if (typing) continue;
      delete input.dataset.edited;
      input.classList.remove('is-invalid');
      input.value = String(d[field]);
    }
    byId('inspBorder').textContent = `${d.border} px`;
    byId('inspSdPage').textContent = d.sdPage === null ? '\u2014' : d.sdPageName || String(d.sdPage);
    byId('inspScreenOnly').textContent = d.screenOnly ? 'Yes' : 'No';
  }

  // ---- Dialogs ----

  #wireDialogs() {
    const hide = (id) => {
      byId(id).hidden = true;
    };
    byId('quitCancelBtn').addEventListener('click', () => hide('quitDialogBackdrop'));
    byId('quitDiscardBtn').addEventListener('click', () => {
      hide('quitDialogBackdrop');
      this.send(msg.action('quitNow'));
    });
    byId('quitSaveBtn').addEventListener('click', () => {
      hide('quitDialogBackdrop');
      if (this.state?.configPath) this.send(msg.action('quitSave'));
      else this.fileDialog.open('quitSaveAs');
    });
    byId('discardCancelBtn').addEventListener('click', () => {
      this.pendingDiscard = null;
      hide('discardDialogBackdrop');
    });
    byId('discardConfirmBtn').addEventListener('click', () => {
      const proceed = this.pendingDiscard;
      this.pendingDiscard = null;
      hide('discardDialogBackdrop');
      proceed?.();
    });
    byId('connectionLostReloadBtn').addEventListener('click', () => window.location.reload());
    byId('connectionLostCloseBtn').addEventListener('click', () => {
      window.close();
      // Browsers close only windows a script opened; otherwise say what is left to do.
      setTimeout(() => {
        hide('connectionLostBackdrop');
        byId('statusLine').textContent = 'Connection lost \u2013 close this tab, or reload it once the program runs again.';
      }, 300);
    });
    byId('thankYouReconnectBtn').addEventListener('click', () => {
      this.closed = false;
      byId('thankYouBackdrop').hidden = true;
      this.onReconnect();
      this.#renderStatus();
    });
    byId('logoLink').addEventListener('click', (e) => e.preventDefault());
    window.addEventListener('beforeunload', (e) => {
      // Closing the last page ends the program in interactive mode; unsaved work would be lost.
      if (this.canEdit() && this.state.dirty) {
        e.preventDefault();
        e.returnValue = '';
      }
    });
  }

  #showClosingScreen(showReconnect) {
    this.closed = true;
    this.#closeMenus();
    this.fileDialog.close();
    for (const id of ['quitDialogBackdrop', 'discardDialogBackdrop', 'connectionLostBackdrop']) byId(id).hidden = true;
    byId('thankYouEndedText').hidden = showReconnect;
    byId('thankYouReconnectText').hidden = !showReconnect;
    byId('thankYouReconnectBtn').hidden = !showReconnect;
    byId('thankYouBackdrop').hidden = false;
    if (showReconnect) byId('thankYouReconnectBtn').focus();
    this.#renderStatus();
  }

  /** The topmost menu or dialog, closed by Escape; null when none is open. */
  #overlay() {
    if (!byId('thankYouBackdrop').hidden) return { close: null };
    if (!byId('connectionLostBackdrop').hidden) return { close: () => { byId('connectionLostBackdrop').hidden = true; } };
    if (!byId('discardDialogBackdrop').hidden) return { close: () => byId('discardCancelBtn').click() };
    if (!byId('quitDialogBackdrop').hidden) return { close: () => { byId('quitDialogBackdrop').hidden = true; } };
    if (this.fileDialog.isOpen) return { close: () => this.fileDialog.close() };
    if (this.openMenu) return { close: () => this.#closeMenus() };
    // A pop-over shown by hovering does not hold the keys; one opened by its button does.
    if (this.popoverPinned) return { close: () => this.#setPopover(false) };
    return null;
  }

  // ---- Keyboard ----

  #wireKeyboard() {
    window.addEventListener('keydown', (e) => {
      const overlay = this.#overlay();
      if (e.key === 'Escape' && overlay?.close) {
        e.preventDefault();
        overlay.close();
        return;
      }
      const active = document.activeElement;
      const context = {
        overlayOpen: overlay !== null,
        focusInField: isFormField(active),
        focusOnSurface: !active || active === document.body || active === document.documentElement ||
          active.id === 'topology',
      };
      if (shortcutFor(e, context) === 'save') {
        e.preventDefault();
        this.fileAction('save');
        return;
      }
      if (!this.canEdit()) return;
      const message = keyMessageFor(e, context);
      if (message) {
        e.preventDefault();
        this.send(message);
      }
    });
  }
}
