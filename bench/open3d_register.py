#!/usr/bin/env python3
"""Open3D's standard registration pipeline on a q4sim campaign, as the reference that
bench_register is measured against: voxel downsampling, FPFH features, RANSAC on feature
matches, point-to-plane ICP and a pose graph over every pair, with the settings of Open3D's
global and multiway registration tutorials. The stations are converted by qrlconvert to PTX,
whose points are the stations' levelled coordinates; cells without a measure are left out.

Prints one JSON object: the time of the pipeline (wall and CPU, conversion apart), and per
station its position and heading error against the campaign's truth.json, in the frame of
the first station. The pipeline runs in a child process that is stopped after --timeout
seconds; the report then says so and gives what finished before, and the exit status is 0
as for a finished run (1 only when the conversion or the pipeline fails).
"""
import argparse
import json
import math
import os
import resource
import subprocess
import sys
import tempfile
import time


def read_ptx_points(path):
    import numpy as np
    with open(path, "rb") as f:
        columns, rows = int(f.readline()), int(f.readline())
        for _ in range(8):
            f.readline()
        table = np.loadtxt(f, usecols=(0, 1, 2), max_rows=columns * rows)
    return table[np.any(table != 0, axis=1)]


def pipeline(args):
    """The worker: runs the pipeline and prints one JSON line per finished step."""
    import numpy as np
    import open3d as o3d
    reg = o3d.pipelines.registration
    voxel = args.voxel
    names = [s["name"] for s in json.load(open(os.path.join(args.campaign, "truth.json")))["stations"]]

    def report(**fields):
        print(json.dumps(fields), flush=True)

    started = time.monotonic()
    full, down, features = [], [], []
    for name in names:
        cloud = o3d.geometry.PointCloud()
        cloud.points = o3d.utility.Vector3dVector(read_ptx_points(os.path.join(args.converted, name, name + ".ptx")))
        cloud.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=voxel * 2, max_nn=30))
        small = cloud.voxel_down_sample(voxel)
        small.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=voxel * 2, max_nn=30))
        fpfh = reg.compute_fpfh_feature(small, o3d.geometry.KDTreeSearchParamHybrid(radius=voxel * 5, max_nn=100))
        full.append(cloud), down.append(small), features.append(fpfh)
        report(step="prepared", station=name, points=len(cloud.points), downsampled=len(small.points),
               seconds=round(time.monotonic() - started, 3))

    graph = reg.PoseGraph()
    odometry = np.identity(4)
    graph.nodes.append(reg.PoseGraphNode(odometry))
    # As the multiway tutorial: each station registered onto every later one, the chain of
    # neighbours as odometry, the rest as uncertain loop closures.
    for source in range(len(names)):
        for target in range(source + 1, len(names)):
            pair_start = time.monotonic()
            distance = voxel * 1.5
            ransac = reg.registration_ransac_based_on_feature_matching(
                down[source], down[target], features[source], features[target], True, distance,
                reg.TransformationEstimationPointToPoint(False), 3,
                [reg.CorrespondenceCheckerBasedOnEdgeLength(0.9), reg.CorrespondenceCheckerBasedOnDistance(distance)],
                reg.RANSACConvergenceCriteria(100000, 0.999))
            global_seconds = time.monotonic() - pair_start
            icp = reg.registration_icp(full[source], full[target], voxel * 0.4, ransac.transformation,
                                       reg.TransformationEstimationPointToPlane())
            information = reg.get_information_matrix_from_point_clouds(down[source], down[target], distance,
                                                                       icp.transformation)
            if target == source + 1:
                odometry = icp.transformation @ odometry
                graph.nodes.append(reg.PoseGraphNode(np.linalg.inv(odometry)))
                graph.edges.append(reg.PoseGraphEdge(source, target, icp.transformation, information, uncertain=False))
            else:
                graph.edges.append(reg.PoseGraphEdge(source, target, icp.transformation, information, uncertain=True))
            report(step="pair", stations=[names[source], names[target]], fitness=icp.fitness,
                   rms_m=icp.inlier_rmse, global_seconds=round(global_seconds, 3),
                   seconds=round(time.monotonic() - pair_start, 3))

    reg.global_optimization(graph, reg.GlobalOptimizationLevenbergMarquardt(),
                            reg.GlobalOptimizationConvergenceCriteria(),
                            reg.GlobalOptimizationOption(max_correspondence_distance=voxel * 1.5,
                                                         edge_prune_threshold=0.25, reference_node=0))
    report(step="poses", poses={names[i]: np.asarray(graph.nodes[i].pose).tolist() for i in range(len(names))})


def matrix_product(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def rigid_inverse(m):
    r = [[m[j][i] for j in range(3)] for i in range(3)]
    t = [-sum(r[i][k] * m[k][3] for k in range(3)) for i in range(3)]
    return [r[0] + [t[0]], r[1] + [t[1]], r[2] + [t[2]], [0, 0, 0, 1]]


def errors(truth, poses):
    """Per station: position error and heading error (the turn about the vertical), and the
    whole rotation's angle, of the estimate against the truth, both in the first station's frame."""
    stations = truth["stations"]
    first = rigid_inverse(stations[0]["pose"])
    result = []
    for station in stations:
        estimate = poses.get(station["name"])
        if estimate is None:
            result.append({"name": station["name"], "status": "not placed"})
            continue
        expected = matrix_product(first, station["pose"])
        difference = matrix_product(rigid_inverse(expected), estimate)
        trace = difference[0][0] + difference[1][1] + difference[2][2]
        heading = math.degrees(math.atan2(difference[1][0], difference[0][0]))
        result.append({
            "name": station["name"],
            "position_error_m": math.dist([estimate[i][3] for i in range(3)], [expected[i][3] for i in range(3)]),
            "heading_error_deg": abs(heading),
            "rotation_error_deg": math.degrees(math.acos(max(-1.0, min(1.0, (trace - 1) / 2)))),
        })
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--campaign", required=True, help="folder of a q4sim campaign (StationNNN.q4a, truth.json)")
    parser.add_argument("--qrlconvert", default="build/qrlconvert", help="the converter (default build/qrlconvert)")
    parser.add_argument("--converted", help="its PTX outputs, when already converted (default: convert now)")
    parser.add_argument("--voxel", type=float, default=0.1, help="voxel size in metres (default 0.1)")
    parser.add_argument("--timeout", type=float, default=1800, help="seconds before the pipeline is stopped")
    parser.add_argument("--threads", type=int, help="OpenMP threads of Open3D (default: its own choice)")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        pipeline(args)
        return 0

    truth = json.load(open(os.path.join(args.campaign, "truth.json")))
    report = {"pipeline": "open3d", "voxel_m": args.voxel, "stations": len(truth["stations"])}
    with tempfile.TemporaryDirectory() as scratch:
        if not args.converted:
            args.converted = os.path.join(scratch, "ptx")
            start = time.monotonic()
            converted = subprocess.run([args.qrlconvert, "-q", "--layout", "flat", "-o", args.converted, "-f", "PTX",
                                        args.campaign], capture_output=True, text=True)
            if converted.returncode != 0:
                print(json.dumps({**report, "status": "conversion failed", "errors": converted.stderr}))
                return 1
            report["convert_s"] = round(time.monotonic() - start, 3)
            # Flat layout: every station's PTX in one folder; the worker looks under NAME/.
            for station in truth["stations"]:
                name = station["name"]
                os.makedirs(os.path.join(args.converted, name), exist_ok=True)
                os.replace(os.path.join(args.converted, name + ".ptx"), os.path.join(args.converted, name, name + ".ptx"))
        environment = dict(os.environ)
        if args.threads:
            environment["OMP_NUM_THREADS"] = str(args.threads)
        command = [sys.executable, os.path.abspath(__file__), "--worker", "--campaign", args.campaign,
                   "--converted", args.converted, "--voxel", str(args.voxel)]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        worker = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
        try:
            out, err = worker.communicate(timeout=args.timeout)
            report["status"] = "finished" if worker.returncode == 0 else "failed"
            if worker.returncode != 0:
                report["errors"] = err[-2000:]
        except subprocess.TimeoutExpired:
            worker.kill()
            out, err = worker.communicate()
            report["status"] = "stopped after %g s" % args.timeout
        report["wall_s"] = round(time.monotonic() - start, 3)
        # The worker's alone: the conversion before it was a child too.
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        report["cpu_s"] = round(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, 3)
    steps = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    report["prepared"] = [s for s in steps if s["step"] == "prepared"]
    report["pairs"] = [s for s in steps if s["step"] == "pair"]
    poses = next((s["poses"] for s in steps if s["step"] == "poses"), None)
    if poses:
        report["errors"] = errors(truth, poses)
    print(json.dumps(report, indent=1))
    # Stopped by the timeout is a figure of the benchmark, not a failure of it.
    return 1 if report["status"] == "failed" else 0


if __name__ == "__main__":
    sys.exit(main())
