// The file dialog: browses the program's file system through "fsList" and picks a file to open
// or a name to save under. File and folder names are shown as text only.

import { action, fsList, normalizeFileList } from '../protocol.js';
import { baseName, directoryOf, savePath } from '../paths.js';
import { byId, el, fill, icon } from './dom.js';

/** What the dialog is for, and the action its confirm button sends. */
const MODES = {
  open: { confirm: 'Open', action: 'load' },
  saveAs: { confirm: 'Save', action: 'saveAs' },
  quitSaveAs: { confirm: 'Save', action: 'quitSaveAs' },
};

/** The name offered for a document that has never been saved: the file the display app reads. */
const DEFAULT_FILE_NAME = 'ORV_config.xml';

export class FileDialog {
  /** app: {send(message), state (last state or null)} */
  constructor(app) {
    this.app = app;
    this.mode = null;
    this.cwd = '';
    this.parent = '';
    this.entries = [];
    this.chosen = null;
    this.lastDirectory = null;

    this.backdrop = byId('fileDialogBackdrop');
    this.pathEl = byId('fileDialogPath');
    this.list = byId('fileEntryList');
    this.upBtn = byId('fileDialogUpBtn');
    this.nameSection = byId('fileDialogNameSection');
    this.nameInput = byId('fileDialogNameInput');
    this.nameHint = byId('fileDialogNameHint');
    this.confirmBtn = byId('fileDialogConfirmBtn');

    byId('fileDialogCloseBtn').addEventListener('click', () => this.close());
    byId('fileDialogCancelBtn').addEventListener('click', () => this.close());
    this.upBtn.addEventListener('click', () => {
      if (this.parent !== '') this.#browse(this.parent);
    });
    this.confirmBtn.addEventListener('click', () => this.#confirm());
    this.nameInput.addEventListener('input', () => {
      this.chosen = null;
      this.#markChosen();
      this.#update();
    });
    this.nameInput.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        this.#confirm();
      }
    });
    this.backdrop.addEventListener('pointerdown', (e) => {
      if (e.target === this.backdrop) this.close();
    });
  }

  get isOpen() {
    return this.mode !== null;
  }

  open(mode) {
    if (!MODES[mode]) throw new RangeError(`unknown file dialog mode ${mode}`);
    this.mode = mode;
    this.chosen = null;
    this.entries = [];
    const configPath = this.app.state?.configPath ?? '';
    const saving = mode !== 'open';
    this.nameSection.hidden = !saving;
    this.nameInput.value = saving ? (configPath ? baseName(configPath) : DEFAULT_FILE_NAME) : '';
    this.confirmBtn.textContent = MODES[mode].confirm;
    this.backdrop.hidden = false;
    this.#browse(this.lastDirectory ?? directoryOf(configPath));
    this.#update();
    (saving ? this.nameInput : this.list).focus();
    if (saving) this.nameInput.select();
  }

  close() {
    this.mode = null;
    this.backdrop.hidden = true;
  }

  /** A "fileList" reply; ignored unless the dialog is waiting for one. */
  showListing(message) {
    if (!this.isOpen) return;
    const listing = normalizeFileList(message);
    this.cwd = listing.cwd;
    this.parent = listing.parent;
    this.entries = listing.entries;
    this.lastDirectory = listing.cwd;
    this.chosen = null;
    this.pathEl.textContent = listing.cwd;
    this.pathEl.title = listing.cwd;
    this.upBtn.disabled = listing.parent === '';
    if (listing.entries.length === 0) {
      fill(this.list, el('div', { className: 'orv-file-list-note' }, 'Nothing to show in this folder.'));
    } else {
      fill(this.list, listing.entries.map((entry) => this.#entryButton(entry)));
    }
    this.#update();
  }

  #browse(path) {
    this.chosen = null;
    fill(this.list, el('div', { className: 'orv-file-list-note' }, 'Loading\u2026'));
    this.app.send(fsList(path));
  }

  #entryButton(entry) {
    const button = el(
      'button',
      {
        type: 'button',
        className: 'list-group-item list-group-item-action',
        role: 'option',
        title: entry.path,
        onclick: () => {
          if (entry.directory) this.#browse(entry.path);
          else this.#choose(entry);
        },
        ondblclick: () => {
          if (!entry.directory) {
            this.#choose(entry);
            this.#confirm();
          }
        },
      },
      icon(entry.directory ? 'icon-folder' : 'icon-file',
        `orv-icon ${entry.directory ? 'orv-dir-icon' : 'orv-file-icon'}`),
      el('span', {}, entry.name),
    );
    button.orvEntry = entry;
    return button;
  }

  #choose(entry) {
    this.chosen = entry;
    if (this.mode !== 'open') this.nameInput.value = entry.name;
    this.#markChosen();
    this.#update();
  }

  #markChosen() {
    for (const button of this.list.children) {
      const active = !!this.chosen && button.orvEntry === this.chosen;
      button.classList.toggle('active', active);
      button.setAttribute('aria-selected', String(active));
    }
  }

  #target() {
    if (this.mode === 'open') return this.chosen ? this.chosen.path : '';
    return savePath(this.cwd, this.nameInput.value);
  }

  #update() {
    const target = this.#target();
    this.confirmBtn.disabled = target === '';
    if (this.mode === 'open' || target === '') {
      this.nameHint.textContent = '';
      this.nameHint.classList.remove('orv-warn');
      return;
    }
    const replaces = this.entries.some((e) => !e.directory && e.path === target);
    this.nameHint.textContent = replaces
      ? 'A file with this name exists here and will be replaced.'
      : `Saves to ${target}`;
    this.nameHint.classList.toggle('orv-warn', replaces);
  }

  #confirm() {
    const target = this.#target();
    if (!this.isOpen || target === '') return;
    const message = action(MODES[this.mode].action, { path: target });
    this.close();
    this.app.send(message);
  }
}
