// Entry point of the remote-control page: reads the connection block the program filled in,
// derives the envelope key, and connects the controls to the program.

import { createEnvelope } from './envelope.js';
import { Connection } from './connection.js';
import { readConnectionConfig, webSocketUrl } from './protocol.js';
import { App } from './ui/app.js';

async function start() {
  const statusLine = document.getElementById('statusLine');
  let config;
  try {
    config = readConnectionConfig(document.getElementById('orv-connection').textContent);
  } catch (error) {
    statusLine.textContent = error.message;
    statusLine.dataset.status = 'closed';
    return;
  }

  let connection = null;
  const app = new App((message) => connection.send(message));
  const envelope = await createEnvelope(config.token);
  connection = new Connection({
    url: webSocketUrl(window.location, config.port, config.token),
    envelope,
    createSocket: (url) => new WebSocket(url),
    onMessage: (message) => {
      if (message.type === 'quit') connection.close();
      app.onMessage(message);
    },
    onStatus: (status) => app.onStatus(status),
  });
  app.onReconnect = () => connection.reconnect();
  document.documentElement.dataset.envelope = envelope.backend;
  connection.start();
}

start().catch((error) => {
  const statusLine = document.getElementById('statusLine');
  statusLine.textContent = `The page could not start: ${error.message}`;
  statusLine.dataset.status = 'closed';
});
