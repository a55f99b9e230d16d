// Entry point of the remote-control page.
const connection = JSON.parse(document.getElementById('orv-connection').textContent);
document.getElementById('status').textContent = `Server port ${connection.port}`;
