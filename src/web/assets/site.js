// The site page: the table and the banner from /api/v1/site, the charts from
// /api/v1/history and then live from /events.  Plain JavaScript, no build.
"use strict";

const historyWindowS = 3600;
const mostPoints = 2000;
const powerCharts = new Map();  // node -> {plot, times, values}
let windChart = null;
let windPerCount = 0.1;
let windMs = null;
let refreshTimer = null;

function text(value, decimals) {
  if (value === null || value === undefined) return "–";
  if (typeof value === "number" && decimals !== undefined) return value.toFixed(decimals);
  return String(value);
}

function cell(row, value, cls) {
  const td = document.createElement("td");
  td.textContent = value;
  if (cls) td.className = cls;
  row.appendChild(td);
}

function chartWidth() {
  return Math.max(280, Math.min(document.querySelector("main").clientWidth - 10, 900));
}

function showSite(site) {
  document.getElementById("round").textContent =
    site.round ? `round ${site.round} at ${site.round_time}` : "waiting for the first round";
  document.getElementById("adapter-banner").hidden = site.adapter.present;
  windPerCount = site.anemometer.wind_per_count_m_s;
  windMs = site.anemometer.wind_m_s;
  document.getElementById("wind-calibration").textContent =
    `Wind speed = anemometer count × ${windPerCount} m/s (--wind-per-count)` +
    (site.anemometer.present ? "" : "; this site has no anemometer");
  const body = document.querySelector("#turbines tbody");
  body.replaceChildren();
  for (const t of site.turbines) {
    const r = t.record || {};
    const row = document.createElement("tr");
    row.dataset.node = t.node;
    row.className = t.reachable ? "reachable" : "unreachable";
    cell(row, t.node);
    cell(row, text(t.address));
    cell(row, text(r.power_w), "power");
    cell(row, text(r.rpm), "rpm");
    cell(row, text(r.input_v, 1));
    cell(row, text(r.dc_v, 1));
    cell(row, text(r.line1_v, 1));
    cell(row, text(r.line2_v, 1));
    cell(row, text(r.cpu1_temp_c, 1));
    cell(row, text(t.data_age_s));
    cell(row, t.reachable ? "yes" : "no", "text reachable-cell");
    cell(row, text(t.link.verdict), "text");
    body.appendChild(row);
    ensurePowerChart(t.node);
  }
}

function showEvents(answer) {
  const body = document.querySelector("#events tbody");
  body.replaceChildren();
  for (const e of answer.events.slice().reverse()) {
    const row = document.createElement("tr");
    cell(row, text(e.seen_time), "text");
    cell(row, e.node);
    cell(row, e.address);
    cell(row, e.index);
    const fields = Object.entries(e.record)
      .filter(([k]) => !["command", "turbine", "host_time", "ok"].includes(k))
      .map(([k, v]) => `${k} ${typeof v === "object" ? JSON.stringify(v) : v}`);
    cell(row, fields.join(", "), "text");
    body.appendChild(row);
  }
}

async function getJson(path) {
  const answer = await fetch(path, { cache: "no-store" });
  if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
  return answer.json();
}

async function refresh() {
  refreshTimer = null;
  try {
    showSite(await getJson("/api/v1/site"));
    showEvents(await getJson("/api/v1/events"));
  } catch (error) {
    document.getElementById("round").textContent = `cannot read the site: ${error.message}`;
  }
}

function refreshSoon() {
  if (refreshTimer === null) refreshTimer = setTimeout(refresh, 100);
}

function ensurePowerChart(node) {
  if (powerCharts.has(node)) return;
  const box = document.createElement("div");
  box.className = "chart";
  box.id = `power-chart-${node}`;
  const title = document.createElement("h3");
  title.textContent = `TURBINE-${node}`;
  box.appendChild(title);
  document.getElementById("power-charts").appendChild(box);
  const chart = { times: [], values: [], plot: null };
  chart.plot = new uPlot({
    width: chartWidth(), height: 180,
    series: [{}, { label: "power W", stroke: "#1565c0", width: 1.5, points: { show: false } }],
    axes: [{}, { label: "W" }],
  }, [chart.times, chart.values], box);
  powerCharts.set(node, chart);
  loadHistory(node, chart);
}

async function loadHistory(node, chart) {
  const to = Math.floor(Date.now() / 1000);
  try {
    const answer = await getJson(`/api/v1/history?turbine=${node}&fields=power_w&from=-${historyWindowS}s`);
    const series = answer.series[0];
    // Live points that came in while the history was read stay after it.
    const last = series.time.length ? series.time[series.time.length - 1] : 0;
    const live = chart.times.map((t, i) => [t, chart.values[i]]).filter(([t]) => t > last);
    chart.times = series.time.concat(live.map(([t]) => t));
    chart.values = series.mean.concat(live.map(([, v]) => v));
    chart.plot.setData([chart.times, chart.values]);
    chart.plot.root.dataset.historyPoints = series.time.length;
  } catch (error) {
    chart.plot.root.dataset.historyError = error.message;
  }
  return to;
}

function addLivePoint(record) {
  const chart = powerCharts.get(record.node);
  if (!chart || typeof record.power_w !== "number") return;
  const time = Math.floor(Date.parse(record.host_time) / 1000);
  if (chart.times.length && time <= chart.times[chart.times.length - 1]) return;
  chart.times.push(time);
  chart.values.push(record.power_w);
  while (chart.times.length > mostPoints) { chart.times.shift(); chart.values.shift(); }
  chart.plot.setData([chart.times, chart.values]);
}

// Power against the anemometer's wind speed of the same round: one point per
// turbine and round, since the page opened.
const scatter = { wind: [], power: [] };
function addScatterPoint(record) {
  if (record.command === "watch anem" && typeof record.count_mean === "number") {
    windMs = record.count_mean * windPerCount;
    return;
  }
  if (windMs === null || typeof record.power_w !== "number") return;
  scatter.wind.push(windMs);
  scatter.power.push(record.power_w);
  if (scatter.wind.length > mostPoints) { scatter.wind.shift(); scatter.power.shift(); }
  // uPlot wants its x values ascending: sort pairs by wind speed.
  const order = scatter.wind.map((w, i) => i).sort((a, b) => scatter.wind[a] - scatter.wind[b]);
  const xs = order.map((i) => scatter.wind[i]);
  const ys = order.map((i) => scatter.power[i]);
  if (!windChart) {
    windChart = new uPlot({
      width: chartWidth(), height: 220, scales: { x: { time: false } },
      series: [{ label: "wind m/s" },
               { label: "power W", stroke: "#2e7d32", paths: () => null, points: { show: true, size: 5 } }],
      axes: [{ label: "m/s" }, { label: "W" }],
    }, [xs, ys], document.getElementById("wind-chart"));
  } else {
    windChart.setData([xs, ys]);
  }
}

function listen() {
  const events = new EventSource("/events");
  events.addEventListener("record", (message) => {
    const record = JSON.parse(message.data);
    addLivePoint(record);
    addScatterPoint(record);
    refreshSoon();
  });
  events.addEventListener("adapter", refreshSoon);
  events.onerror = () => refreshSoon();
}

refresh();
listen();
// Data ages and the banner move on even in a round that brings no record.
setInterval(refresh, 5000);
